// Streams over memory: a block read in place or from a private copy, and a
// caller's fixed buffer to write into.
#pragma once

#include <cstdint>

#include "qv_stream.h"

class CMemInStream final : public IInStream {
public:
    CMemInStream(const unsigned char* data, std::uint64_t size, bool ownsCopy)
        : data_(data), size_(size), ownsCopy_(ownsCopy) {}
    ~CMemInStream();

    void Release() override;
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return position_; }
    std::uint64_t GetLen() override { return size_; }
    std::uint64_t GetFileTime() override { return 0; }

private:
    const unsigned char* data_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    bool error_ = false;
    bool ownsCopy_;
};

class CMemOutStream final : public IOutStream {
public:
    CMemOutStream() = default;

    void Release() override;
    QVResult Write(const void* buffer, std::uint32_t length) override;
    QVResult WriteString(const char* text) override;
    // Failures are only returned, never kept.
    bool ErrorStatus() override { return false; }
    bool CanSeek() override { return true; }
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return position_; }
    // Called by the factory; a null buffer fails.
    virtual QVResult Init(void* buffer, std::uint64_t size);

private:
    unsigned char* buffer_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};
