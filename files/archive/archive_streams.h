// Streams over archive members: a window of an archive file handle for a
// stored member, and an inflating stream for a zlib member.
//
// Each stream owns one archive handle until it is released. A pooled handle
// goes back to its archive (the owner), whose reference the stream holds; a
// private handle (owner null) is closed with the stream.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "core/os/win32_file.h"
#include "qv_stream.h"

class CArchiveTree;
struct ArchiveFileRecord;

class CArchiveInStream final : public IInStream {
public:
    CArchiveInStream(CArchiveTree* owner, CWin32ReadFile* handle, std::uint64_t base, std::uint64_t length)
        : owner_(owner), handle_(handle), base_(base), length_(length) {}
    ~CArchiveInStream();

    void Release() override;
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return position_; }
    std::uint64_t GetLen() override { return length_; }
    std::uint64_t GetFileTime() override { return handle_->GetFileTime(); }

private:
    CArchiveTree* owner_;
    CWin32ReadFile* handle_;
    std::uint64_t base_;
    std::uint64_t position_ = 0;
    std::uint64_t length_;
    bool error_ = false;
};

class CZlibInStream final : public IInStream {
public:
    static constexpr std::uint32_t kInputBufferSize = 262144;
    static constexpr std::uint32_t kMaxSpares = 2;

    // Null when no object can be had or the inflater cannot start.
    static CZlibInStream* Create(CArchiveTree* owner, CWin32ReadFile* handle, std::uint64_t inputBudget,
                                 std::uint64_t length);

    void Release() override;
    // Fails beyond the uncompressed length, when the input runs out, and
    // when the data does not inflate to exactly the length it claims (the
    // read that reaches the end checks that the zlib stream ends there).
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return delivered_; }
    std::uint64_t GetLen() override { return length_; }
    std::uint64_t GetFileTime() override { return handle_->GetFileTime(); }

    // Spare objects waiting for reuse.
    static std::uint32_t GetSpareCount();

private:
    // The inflater's own state; only the source file sees zlib.
    struct InflateState;

    CZlibInStream() = default;
    ~CZlibInStream();
    bool Start(CArchiveTree* owner, CWin32ReadFile* handle, std::uint64_t inputBudget, std::uint64_t length);
    bool Refill();
    bool Inflate(unsigned char* out, std::uint32_t length);
    bool EndsHere();
    QVResult Fail(void* buffer, std::uint32_t length);

    CArchiveTree* owner_ = nullptr;
    CWin32ReadFile* handle_ = nullptr;
    std::uint64_t delivered_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t budget_ = 0;
    std::uint64_t length_ = 0;
    bool error_ = false;
    bool ended_ = false;
    QVOwned<InflateState> zlib_;  // made at the first start, kept while the object is spare
    unsigned char input_[kInputBufferSize];
};

// The stream of a member whose data the handle stands at: a window for a
// stored member, an inflating stream otherwise. Null when none can be made;
// the handle then stays the caller's.
IInStream* CreateArchiveMemberStream(CArchiveTree* owner, CWin32ReadFile* handle, const ArchiveFileRecord& record);

// Gives a member stream's handle back: to its archive when it has an owner
// (releasing the stream's reference on it), else it is closed and freed.
void ReturnArchiveHandle(CArchiveTree* owner, CWin32ReadFile* handle);
