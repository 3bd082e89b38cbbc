/*
 * Serves reads from, and writes into, a block of memory whose size is fixed when the stream is set
 * up. Both directions keep position_ at or below size_, so size_ - position_ is the room left and
 * cannot wrap. The factories make each object in its class's pool, and Release hands it back
 * there, which for an input stream also frees a private copy.
 */
#include "files/streams/mem_streams.h"

#include <cstring>

#include "core/memory/mem.h"
#include "files/streams/stream_pool.h"
#include "files/streams/stream_string.h"
#include "files/streams/streams.h"

// --- CMemInStream -------------------------------------------------------

CMemInStream::~CMemInStream() {
    if (ownsCopy_) mem_Free(const_cast<unsigned char*>(data_));
}

void CMemInStream::Release() { CStreamPool<CMemInStream>::Get().Destroy(this); }

QVResult CMemInStream::Read(void* buffer, std::uint32_t length) {
    // An empty read succeeds even with a null buffer, but once error_ is set it fails like any
    // other.
    if (length == 0 && !error_) return QV_OK;
    // With size_ 10 and position_ 8, a read of 3 fails, zeroes all 3 bytes and leaves position_ at
    // 8; there are no partial reads.
    if (error_ || !buffer || length > size_ - position_) {
        if (buffer) std::memset(buffer, 0, length);
        error_ = true;
        return QV_ERROR;
    }
    std::memcpy(buffer, data_ + position_, length);
    position_ += length;
    return QV_OK;
}

QVResult CMemInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

QVResult CMemInStream::SeekTo(std::uint64_t position) {
    // Standing exactly at size_ is allowed. A refused seek sets error_, which no later seek
    // clears, so reads keep failing.
    if (position > size_) {
        error_ = true;
        return QV_ERROR;
    }
    position_ = position;
    return QV_OK;
}

IInStream* CreateMemInStream(const void* data, std::uint32_t size, bool copy) {
    if (!data && size > 0) return nullptr;
    const unsigned char* source = static_cast<const unsigned char*>(data);
    unsigned char* owned = nullptr;
    if (copy && size > 0) {
        owned = static_cast<unsigned char*>(mem_Alloc(size));
        if (!owned) return nullptr;
        std::memcpy(owned, source, size);
        source = owned;
    }
    CMemInStream* stream = CStreamPool<CMemInStream>::Get().Make(source, size, owned != nullptr);
    // With no stream there is no destructor to free the copy, so it is freed here.
    if (!stream) mem_Free(owned);
    return stream;
}

// --- CMemOutStream ------------------------------------------------------

void CMemOutStream::Release() { CStreamPool<CMemOutStream>::Get().Destroy(this); }

QVResult CMemOutStream::Init(void* buffer, std::uint64_t size) {
    if (!buffer) return QV_ERROR;
    buffer_ = static_cast<unsigned char*>(buffer);
    size_ = size;
    position_ = 0;
    return QV_OK;
}

QVResult CMemOutStream::Write(const void* buffer, std::uint32_t length) {
    if (length == 0) return QV_OK;
    if (!buffer || length > size_ - position_) return QV_ERROR;
    std::memcpy(buffer_ + position_, buffer, length);
    position_ += length;
    return QV_OK;
}

QVResult CMemOutStream::WriteString(const char* text) {
    // All or nothing: the count alone must not land when the text does not fit.
    const std::uint64_t length = text ? std::strlen(text) : 0;
    // The 2 is the count written before the text: with 6 bytes left, 4 characters fit and 5 are
    // refused.
    if (length > kStreamMaxStringLength || 2 + length > size_ - position_) return QV_ERROR;
    return StreamWriteString(this, text);
}

QVResult CMemOutStream::SeekTo(std::uint64_t position) {
    if (position > size_) return QV_ERROR;
    position_ = position;
    return QV_OK;
}

IOutStream* CreateMemOutStream(void* buffer, std::uint64_t size) {
    CMemOutStream* stream = CStreamPool<CMemOutStream>::Get().Make();
    if (!stream) return nullptr;
    if (stream->Init(buffer, size) != QV_OK) {
        stream->Release();
        return nullptr;
    }
    return stream;
}
