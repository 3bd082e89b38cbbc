// Streams over byte vectors with the engine's stream rules, for the timer
// fuzzer and its seed writer: a failed read zero-fills and the error sticks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qv_stream.h"

class FuzzInStream final : public IInStream {
public:
    FuzzInStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void Release() override {}
    QVResult Read(void* buffer, std::uint32_t length) override {
        if (error_ || length > size_ - position_) {
            error_ = true;
            std::memset(buffer, 0, length);
            return QV_ERROR;
        }
        std::memcpy(buffer, data_ + position_, length);
        position_ += length;
        return QV_OK;
    }
    QVResult ReadString(char*, std::uint32_t) override { return QV_ERROR; }
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return position_; }
    std::uint64_t GetLen() override { return size_; }
    std::uint64_t GetFileTime() override { return 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool error_ = false;
};

class FuzzOutStream final : public IOutStream {
public:
    void Release() override {}
    QVResult Write(const void* buffer, std::uint32_t length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        data_.insert(data_.end(), bytes, bytes + length);
        return QV_OK;
    }
    QVResult WriteString(const char*) override { return QV_ERROR; }
    bool ErrorStatus() override { return false; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return data_.size(); }
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};
