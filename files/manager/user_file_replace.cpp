/*
 * Writes a user file's new content to a temporary neighbour and swaps it in at the end. Open
 * prepares the stream, the caller writes through Stream, and Commit or Abandon finishes. A
 * non-empty temp_ marks a temporary file that may still need deleting.
 */
#include "files/manager/user_file_replace.h"

#include "core/base/strings.h"
#include "files/manager/file_access_log.h"
#include "files/manager/file_mgr.h"
#include "files/streams/file_streams.h"
#include "files/streams/stream_pool.h"

bool CUserFileReplace::Open(const char* path) {
    // Must run before temp_ is overwritten, or an earlier unfinished temporary file would lose its
    // name and stay on disk.
    Abandon();
    LogFileAccess(kFileAccessWriteUserFile, path);
    if (!GetFileMgr().GetUserFilePath(path, target_, sizeof(target_))) return false;
    if (SafeSprintf(temp_, sizeof(temp_), "%s%s", target_, kUserFileTempSuffix) < 0) {
        // A cut-off name must not survive here, because Abandon deletes whatever temp_ names.
        temp_[0] = '\0';
        return false;
    }
    char folder[kOsMaxPath];
    if (!os_SplitPath(temp_, folder, sizeof(folder), nullptr, 0, nullptr, 0)) return false;
    if (folder[0] && !os_PathExists(folder) && !os_CreateDirectoryTree(folder)) return false;
    stream_ = CStreamPool<CFileOutStream>::Get().Make();
    if (!stream_) return false;
    if (!stream_->Open(temp_, false)) {
        stream_->Release();
        stream_ = nullptr;
        os_DeleteFile(temp_);
        return false;
    }
    return true;
}

IOutStream* CUserFileReplace::Stream() { return stream_; }

bool CUserFileReplace::Commit() {
    if (!stream_) return false;
    // The data is synced and the file closed before the rename, so the old file is replaced only
    // by complete content.
    const bool written = stream_->SyncAndClose();
    stream_->Release();
    stream_ = nullptr;
    if (!written || !os_RenameFile(temp_, target_)) {
        os_DeleteFile(temp_);
        temp_[0] = '\0';
        return false;
    }
    temp_[0] = '\0';
    return true;
}

void CUserFileReplace::Abandon() {
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
    }
    if (temp_[0]) os_DeleteFile(temp_);
    temp_[0] = '\0';
}
