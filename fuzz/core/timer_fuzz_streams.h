// The engine's memory streams, held for the timer fuzzer and its seed writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/streams/streams.h"
#include "qv_stream.h"

// Reads the given bytes (not copied).
class BytesInStream {
public:
    BytesInStream(const std::uint8_t* data, std::size_t size)
        : stream_(CreateMemInStream(data, static_cast<std::uint32_t>(size), false)) {
        if (!stream_) std::abort();
    }
    ~BytesInStream() { SafeReleaseStream(&stream_); }
    BytesInStream(const BytesInStream&) = delete;
    BytesInStream& operator=(const BytesInStream&) = delete;
    IInStream& operator*() { return *stream_; }

private:
    IInStream* stream_;
};

// Writes into a buffer of a fixed capacity; Data() is what was written.
class BytesOutStream {
public:
    explicit BytesOutStream(std::size_t capacity)
        : buffer_(capacity), stream_(CreateMemOutStream(buffer_.data(), buffer_.size())) {
        if (!stream_) std::abort();
    }
    ~BytesOutStream() { SafeReleaseStream(&stream_); }
    BytesOutStream(const BytesOutStream&) = delete;
    BytesOutStream& operator=(const BytesOutStream&) = delete;
    IOutStream& operator*() { return *stream_; }
    std::vector<std::uint8_t> Data() const {
        return {buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(stream_->GetPos())};
    }

private:
    std::vector<std::uint8_t> buffer_;
    IOutStream* stream_;
};
