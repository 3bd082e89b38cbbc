// A write stream that keeps every byte written, for tests and seed writers
// of the binary records.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_stream.h"

class ByteOutStream final : public IOutStream {
public:
    void Release() override {}
    QVResult Write(const void* buffer, std::uint32_t length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), bytes, bytes + length);
        return QV_OK;
    }
    QVResult WriteString(const char*) override { return QV_ERROR; }
    bool ErrorStatus() override { return false; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};
