/*
 * Serves the bytes of one archive member through a stream that has sole use of a file handle. A
 * stored member is read straight from a window of the file; other members are inflated through an
 * input buffer, forward only. In both, a failed read zeroes the buffer it was given and sets an
 * error that makes later reads fail. Stored-member streams come from a shared pool under one lock,
 * inflating streams from a small spare list under another, and releasing either kind passes its
 * handle back.
 */
#include "files/archive/archive_streams.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <new>

#include "core/os/lock.h"
#include "core/memory/mem.h"
#include "files/archive/archive_tree.h"
#include "files/streams/stream_pool.h"
#include "files/streams/stream_string.h"

namespace {

// Taking and giving back archive member streams; taken before an archive's
// handle lock.
CCriticalSection& ArchiveStreamLock() {
    // Allocated once and not deleted, so the lock still exists for a stream released while statics
    // are destroyed at exit.
    static CCriticalSection* const lock = new CCriticalSection();
    return *lock;
}

// The spare inflating streams; kept until exit.
struct ZlibSpares {
    CCriticalSection lock;
    CZlibInStream* objects[CZlibInStream::kMaxSpares] = {};
    std::uint32_t count = 0;
};

ZlibSpares& Spares() {
    static ZlibSpares* const spares = new ZlibSpares();
    return *spares;
}

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    // zlib passes the two factors separately; the division refuses a product that would wrap
    // size_t and give too small a block.
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return Z_NULL;
    return mem_Alloc(static_cast<std::size_t>(items) * size);
}

void ZlibFree(voidpf, voidpf block) { mem_Free(block); }

}  // namespace

void ReturnArchiveHandle(CArchiveTree* owner, CWin32ReadFile* handle) {
    if (!owner) {
        DeleteArchiveHandle(handle);
        return;
    }
    // A handle the archive no longer knows (it was closed meanwhile) is ours to close.
    if (!owner->ReleaseHandle(handle)) DeleteArchiveHandle(handle);
    // Comes last, because it may drop the final reference to the archive whose lock ReleaseHandle
    // has just used.
    owner->Release();
}

IInStream* CreateArchiveMemberStream(CArchiveTree* owner, CWin32ReadFile* handle, const ArchiveFileRecord& record) {
    if (record.compression == kArchiveStored) {
        CScopedLock guard(ArchiveStreamLock());
        return CStreamPool<CArchiveInStream>::Get().Make(owner, handle, record.dataOffset, record.size);
    }
    return CZlibInStream::Create(owner, handle, record.packedSize, record.size);
}

// --- CArchiveInStream ---------------------------------------------------

CArchiveInStream::~CArchiveInStream() { ReturnArchiveHandle(owner_, handle_); }

void CArchiveInStream::Release() {
    CScopedLock guard(ArchiveStreamLock());
    CStreamPool<CArchiveInStream>::Get().Destroy(this);
}

QVResult CArchiveInStream::Read(void* buffer, std::uint32_t length) {
    if (!error_ && length <= length_ - position_) {
        if (length == 0) return QV_OK;
        if (buffer && handle_->Read(buffer, length)) {
            position_ += length;
            return QV_OK;
        }
    }
    if (buffer) std::memset(buffer, 0, length);
    error_ = true;
    return QV_ERROR;
}

QVResult CArchiveInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

QVResult CArchiveInStream::SeekTo(std::uint64_t position) {
    // The end itself is a valid position: with base 1000 and length 50, SeekTo(50) moves the
    // handle to 1050 and SeekTo(51) fails. A later good seek does not clear error_.
    if (position > length_ || !handle_->Seek(base_ + position)) {
        error_ = true;
        return QV_ERROR;
    }
    position_ = position;
    return QV_OK;
}

// --- CZlibInStream ------------------------------------------------------

struct CZlibInStream::InflateState {
    z_stream stream;
};

CZlibInStream::~CZlibInStream() = default;

CZlibInStream* CZlibInStream::Create(CArchiveTree* owner, CWin32ReadFile* handle, std::uint64_t inputBudget,
                                     std::uint64_t length) {
    CZlibInStream* stream = nullptr;
    {
        ZlibSpares& spares = Spares();
        // Only taking the object is locked; Start, which allocates, runs after the lock is gone.
        CScopedLock guard(spares.lock);
        if (spares.count > 0) stream = spares.objects[--spares.count];
    }
    if (!stream) {
        void* block = mem_Alloc(sizeof(CZlibInStream));
        if (!block) return nullptr;
        stream = new (block) CZlibInStream();
    }
    if (!stream->Start(owner, handle, inputBudget, length)) {
        stream->~CZlibInStream();
        mem_Free(stream);
        return nullptr;
    }
    return stream;
}

bool CZlibInStream::Start(CArchiveTree* owner, CWin32ReadFile* handle, std::uint64_t inputBudget,
                          std::uint64_t length) {
    owner_ = owner;
    handle_ = handle;
    delivered_ = 0;
    consumed_ = 0;
    budget_ = inputBudget;
    length_ = length;
    error_ = false;
    ended_ = false;
    if (!zlib_) zlib_ = qv_MakeOwned<InflateState>();
    if (!zlib_) return false;
    z_stream& zlib = zlib_->stream;
    // A reused object still holds the last member's z_stream. Zeroing it gives inflateInit an
    // empty input and makes the first Inflate call Refill.
    std::memset(&zlib, 0, sizeof(zlib));
    zlib.zalloc = ZlibAlloc;
    zlib.zfree = ZlibFree;
    return inflateInit(&zlib) == Z_OK;
}

std::uint32_t CZlibInStream::GetSpareCount() {
    ZlibSpares& spares = Spares();
    CScopedLock guard(spares.lock);
    return spares.count;
}

void CZlibInStream::Release() {
    inflateEnd(&zlib_->stream);
    ReturnArchiveHandle(owner_, handle_);
    owner_ = nullptr;
    handle_ = nullptr;
    {
        ZlibSpares& spares = Spares();
        CScopedLock guard(spares.lock);
        if (spares.count < kMaxSpares) {
            // Another thread may take the object as soon as the lock opens, so nothing may touch
            // it after this; owner and handle are cleared beforehand.
            spares.objects[spares.count++] = this;
            return;
        }
    }
    this->~CZlibInStream();
    mem_Free(this);
}

bool CZlibInStream::Refill() {
    if (consumed_ >= budget_) return false;
    const std::uint64_t left = budget_ - consumed_;
    // The budget keeps reads inside the member's packed bytes: 600,000 bytes come as 262,144,
    // 262,144 and 75,712, and then Refill fails. Call it only when avail_in is 0, since it
    // overwrites the input buffer.
    const std::uint32_t step = left < kInputBufferSize ? static_cast<std::uint32_t>(left) : kInputBufferSize;
    if (!handle_->Read(input_, step)) return false;
    zlib_->stream.next_in = input_;
    zlib_->stream.avail_in = step;
    consumed_ += step;
    return true;
}

// Inflates exactly length bytes into out.
bool CZlibInStream::Inflate(unsigned char* out, std::uint32_t length) {
    zlib_->stream.next_out = out;
    zlib_->stream.avail_out = length;
    while (zlib_->stream.avail_out > 0) {
        // The zlib stream ended with output still wanted, so the member is shorter than it claims.
        if (ended_) return false;
        if (zlib_->stream.avail_in == 0 && !Refill()) return false;
        const int result = inflate(&zlib_->stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result != Z_OK) {
            return false;
        }
    }
    return true;
}

// After the last byte: the zlib stream must end here, with its checksum,
// and give nothing more.
bool CZlibInStream::EndsHere() {
    unsigned char extra = 0;
    while (!ended_) {
        zlib_->stream.next_out = &extra;
        zlib_->stream.avail_out = 1;
        const int result = inflate(&zlib_->stream, Z_NO_FLUSH);
        // A byte in extra means that the data is longer than the claimed length.
        if (zlib_->stream.avail_out == 0) return false;
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            return false;
        } else if (zlib_->stream.avail_in == 0) {
            // The input ran out before the end mark, for example when the checksum falls into the
            // next buffer; Z_BUF_ERROR is harmless in this case.
            if (!Refill()) return false;
        } else if (result == Z_BUF_ERROR) {
            return false;
        }
    }
    return true;
}

QVResult CZlibInStream::Fail(void* buffer, std::uint32_t length) {
    if (buffer) std::memset(buffer, 0, length);
    error_ = true;
    return QV_ERROR;
}

QVResult CZlibInStream::Read(void* buffer, std::uint32_t length) {
    if (error_ || length > length_ - delivered_) return Fail(buffer, length);
    if (length == 0) return QV_OK;
    if (!buffer) return Fail(buffer, length);
    if (!Inflate(static_cast<unsigned char*>(buffer), length)) return Fail(buffer, length);
    // Checked before delivered_ moves, so a member with a bad ending fails the read that would
    // complete it, and that buffer is zeroed.
    if (delivered_ + length == length_ && !EndsHere()) return Fail(buffer, length);
    delivered_ += length;
    return QV_OK;
}

QVResult CZlibInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

QVResult CZlibInStream::SeekTo(std::uint64_t) {
    // Even a seek to the current position fails and spoils the stream for later reads.
    error_ = true;
    return QV_ERROR;
}
