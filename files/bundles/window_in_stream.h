// The next n bytes of another stream, as a stream of their own: what a
// resource type's Load sees of one bundle member. It lives on its creator's
// stack and cannot seek.
#pragma once

#include <cstdint>

#include "qv_stream.h"

class CWindowInStream final : public IInStream {
public:
    CWindowInStream(IInStream& source, std::uint64_t length) : source_(source), length_(length) {}

    void Release() override {}
    // Fails (zeros, error flag) past the window's end, after an earlier
    // failure, and when the source's own read fails: a member cut short must
    // not be decoded from the zeros.
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return 0; }
    std::uint64_t GetLen() override { return length_; }
    std::uint64_t GetFileTime() override { return 0; }

    // Bytes taken from the source so far.
    std::uint64_t Consumed() const { return position_; }
    // The source's own read failed (the file is damaged or cut), as opposed
    // to a read past the window, which leaves the source where it was.
    bool SourceFailed() const { return sourceFailed_; }

private:
    IInStream& source_;
    const std::uint64_t length_;
    std::uint64_t position_ = 0;
    bool error_ = false;
    bool sourceFailed_ = false;
};
