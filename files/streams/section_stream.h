// The view a section reader takes of its stream, so that the counts of a
// section's head size memory only once the bytes they need are known to be
// there, whether or not the stream can tell its length:
//   - Require(n) after the head: on a stream that knows its length, n is
//     compared with what is left; on one that cannot tell, the next n bytes
//     are read ahead into memory in bounded steps, so a false count costs no
//     more than the bytes the stream really holds;
//   - the section then reads through the view (what was read ahead first,
//     then the stream itself);
//   - Finished() is true when the section read at least what it required:
//     one whose counts claim more than its records hold is refused, on
//     either kind of stream (a claim read ahead on one would take bytes of
//     the next section).
#pragma once

#include <cstdint>
#include <vector>

#include "qv_stream.h"

class CSectionStream final : public IInStream {
public:
    explicit CSectionStream(IInStream& source) : source_(source) {}
    CSectionStream(const CSectionStream&) = delete;
    CSectionStream& operator=(const CSectionStream&) = delete;

    // True when `bytes` more bytes follow what has been read so far.
    bool Require(std::uint64_t bytes);
    bool Finished() const { return !error_ && read_ >= required_; }

    void Release() override {}
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_ || source_.ErrorStatus(); }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return source_.GetPos() - Buffered(); }
    std::uint64_t GetLen() override { return source_.GetLen(); }
    std::uint64_t GetFileTime() override { return source_.GetFileTime(); }

private:
    std::uint64_t Buffered() const { return ahead_.size() - next_; }

    IInStream& source_;
    std::vector<unsigned char> ahead_;
    std::size_t next_ = 0;
    std::uint64_t read_ = 0;      // bytes handed out
    std::uint64_t required_ = 0;  // bytes promised, counted from the start
    bool error_ = false;
};
