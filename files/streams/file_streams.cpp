/*
 * Adapts the buffered file reader and the file writer to the stream interfaces, turning their
 * failures into result codes and an error flag. The flag is never cleared: on input it makes every
 * later read fail, on output it makes SyncAndClose report failure. The open functions return a
 * stream only when its file is open, and otherwise give the object back to its pool.
 */
#include "files/streams/file_streams.h"

#include <cstring>

#include "files/streams/stream_pool.h"
#include "files/streams/stream_string.h"
#include "files/streams/streams.h"

// --- CFileInStream ------------------------------------------------------

bool CFileInStream::Open(const char* path) {
    if (!path || !file_.Open(path)) return false;
    // The length is taken once here, and GetLen keeps reporting it even if the file grows later.
    if (!file_.GetFile().GetFileSize64(&length_)) {
        file_.Close();
        return false;
    }
    return true;
}

void CFileInStream::Release() { CStreamPool<CFileInStream>::Get().Destroy(this); }

QVResult CFileInStream::Read(void* buffer, std::uint32_t length) {
    // Once the flag is set the file is not touched again, and the caller gets zeros for the whole
    // length.
    if (!error_ && file_.Read(buffer, length)) return QV_OK;
    if (buffer) std::memset(buffer, 0, length);
    error_ = true;
    return QV_ERROR;
}

QVResult CFileInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

QVResult CFileInStream::SeekTo(std::uint64_t position) {
    if (file_.Seek(position)) return QV_OK;
    error_ = true;
    return QV_ERROR;
}

std::uint64_t CFileInStream::GetPos() {
    const std::uint64_t position = file_.Tell();
    if (position != kFileInvalidPosition) return position;
    error_ = true;
    // Zero is also the valid start position, so only ErrorStatus tells the two apart.
    return 0;
}

IInStream* OpenFileInStream(const char* path) {
    CFileInStream* stream = CStreamPool<CFileInStream>::Get().Make();
    if (!stream) return nullptr;
    if (!stream->Open(path)) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

// --- CFileOutStream -----------------------------------------------------

void CFileOutStream::Release() { CStreamPool<CFileOutStream>::Get().Destroy(this); }

QVResult CFileOutStream::Write(const void* buffer, std::uint32_t length) {
    if (file_.Write(buffer, length)) return QV_OK;
    error_ = true;
    return QV_ERROR;
}

QVResult CFileOutStream::WriteString(const char* text) { return StreamWriteString(this, text); }

QVResult CFileOutStream::SeekTo(std::uint64_t position) {
    if (file_.Seek(position)) return QV_OK;
    error_ = true;
    return QV_ERROR;
}

std::uint64_t CFileOutStream::GetPos() {
    const std::uint64_t position = file_.Tell();
    if (position != kFileInvalidPosition) return position;
    error_ = true;
    return 0;
}

bool CFileOutStream::SyncAndClose() {
    const bool synced = file_.IsOpen() && file_.Sync();
    // Closing is a separate step so that it happens even when the sync failed.
    const bool closed = file_.Close();
    // An earlier failed write, seek or position query gives false here, even if syncing and
    // closing both succeed.
    return synced && closed && !error_;
}

IOutStream* CreateFileOutStream(const char* path, bool append) {
    if (!path) return nullptr;
    CFileOutStream* stream = CStreamPool<CFileOutStream>::Get().Make();
    if (!stream) return nullptr;
    if (!stream->Open(path, append)) {
        stream->Release();
        return nullptr;
    }
    return stream;
}
