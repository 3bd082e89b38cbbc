// A seekable, growing output stream over a byte vector for save tests, which
// can be told to fail every write from a byte count on.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "files/streams/stream_string.h"
#include "qv_stream.h"

class MemorySaveStream final : public IOutStream {
public:
    explicit MemorySaveStream(std::uint64_t failAt = std::numeric_limits<std::uint64_t>::max()) : failAt_(failAt) {}

    // Counts the entries' releases; the bytes stay.
    void Release() override { ++releases_; }
    QVResult Write(const void* buffer, std::uint32_t length) override {
        if (position_ + length > failAt_) {
            error_ = true;
            return QV_ERROR;
        }
        if (position_ + length > bytes_.size()) bytes_.resize(position_ + length);
        if (length) std::memcpy(bytes_.data() + position_, buffer, length);
        position_ += length;
        return QV_OK;
    }
    QVResult WriteString(const char* text) override { return StreamWriteString(this, text); }
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    QVResult SeekTo(std::uint64_t position) override {
        if (position > bytes_.size()) return QV_ERROR;
        position_ = position;
        return QV_OK;
    }
    std::uint64_t GetPos() override { return position_; }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    int Releases() const { return releases_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    std::uint64_t failAt_;
    bool error_ = false;
    int releases_ = 0;
};
