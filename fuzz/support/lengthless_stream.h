// A read stream that hides its source's length, as chunk streams cannot tell
// theirs, so the fuzzers reach the readers' path for such streams too.
#pragma once

#include <cstdint>

#include "qv_stream.h"

class LengthlessInStream final : public IInStream {
public:
    explicit LengthlessInStream(IInStream& source) : source_(source) {}
    void Release() override {}
    QVResult Read(void* buffer, std::uint32_t length) override { return source_.Read(buffer, length); }
    QVResult ReadString(char* buffer, std::uint32_t size) override { return source_.ReadString(buffer, size); }
    bool ErrorStatus() override { return source_.ErrorStatus(); }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return source_.GetPos(); }
    std::uint64_t GetLen() override { return 0; }
    std::uint64_t GetFileTime() override { return source_.GetFileTime(); }

private:
    IInStream& source_;
};
