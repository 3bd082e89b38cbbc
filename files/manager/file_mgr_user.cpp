// The user-file half of the file manager: files in the user's data folder.
#include <cstring>
#include <string>

#include "core/base/strings.h"
#include "files/manager/file_access_log.h"
#include "files/manager/file_mgr.h"
#include "files/streams/stream_copy.h"
#include "files/streams/streams.h"
#include "core/os/engine_path.h"

// The buffer is emptied first, so size must be at least 1 and a refusal leaves no stale path
// behind. This takes no lock of its own; the public operations calling it already hold lock_.
bool CFileMgr::UserPath(const char* path, char* full, std::uint32_t size) const {
    full[0] = '\0';
    // Only one separator goes: "\saves\a.sav" is checked as "saves\a.sav", while a second leading
    // one stays for plat_IsContentPath to judge.
    const char* relative = path && plat_IsSeparator(path[0]) ? path + 1 : path;
    if (!relative || !plat_IsContentPath(relative)) return false;
    char folder[kOsMaxPath];
    if (!os_GetUserDataFolder(folder, sizeof(folder))) return false;
    // The format puts nothing between the two parts, so the folder has to end in its own
    // separator.
    if (SafeSprintf(full, size, "%s%s", folder, relative) < 0) {
        full[0] = '\0';
        return false;
    }
    return true;
}

bool CFileMgr::GetUserFilePath(const char* path, char* buffer, std::uint32_t size) {
    CScopedLock guard(lock_);
    if (!buffer || size == 0) return false;
    char full[kOsMaxPath];
    // The terminator needs a byte too: a 10-character path is refused at size 10 and fits at size
    // 11.
    if (!UserPath(path, full, sizeof(full)) || std::strlen(full) >= size) {
        buffer[0] = '\0';
        return false;
    }
    SafeStrcpy(buffer, full, size);
    return true;
}

// Neither locks nor logs: OpenUserFile adds both, and CopyUserFile calls this inside its own lock
// without a log entry.
IInStream* CFileMgr::OpenUserFileQuiet(const char* path) {
    char full[kOsMaxPath];
    return UserPath(path, full, sizeof(full)) ? OpenFileInStream(full) : nullptr;
}

IOutStream* CFileMgr::CreateUserFileQuiet(const char* path) {
    char full[kOsMaxPath];
    if (!UserPath(path, full, sizeof(full))) return nullptr;
    char folder[kOsMaxPath];
    if (!os_SplitPath(full, folder, sizeof(folder), nullptr, 0, nullptr, 0)) return nullptr;
    if (folder[0] && !os_PathExists(folder) && !os_CreateDirectoryTree(folder)) return nullptr;
    return CreateFileOutStream(full, false);
}

IInStream* CFileMgr::OpenUserFile(const char* path) {
    CScopedLock guard(lock_);
    LogFileAccess(kFileAccessReadUserFile, path);
    return OpenUserFileQuiet(path);
}

IOutStream* CFileMgr::CreateUserFile(const char* path) {
    CScopedLock guard(lock_);
    LogFileAccess(kFileAccessWriteUserFile, path);
    return CreateUserFileQuiet(path);
}

bool CFileMgr::CopyUserFile(const char* source, const char* target) {
    CScopedLock guard(lock_);
    char from[kOsMaxPath];
    char to[kOsMaxPath];
    std::string fromDisk;
    std::string toDisk;
    if (!UserPath(source, from, sizeof(from)) || !UserPath(target, to, sizeof(to))) return false;
    // Creating the target truncates it: copying a file onto itself would empty it.
    if (os_ToDiskPath(from, &fromDisk) && os_ToDiskPath(to, &toDisk) && fromDisk == toDisk) return false;
    // The source is opened before the target is created, so a missing source returns without
    // truncating an existing target.
    IInStream* in = OpenUserFileQuiet(source);
    if (!in) return false;
    IOutStream* out = CreateUserFileQuiet(target);
    if (!out) {
        in->Release();
        return false;
    }
    const bool ok = CopyStream(in, out);
    in->Release();
    out->Release();
    // Both streams are released before this delete, so the partial target is no longer held open
    // from here.
    if (!ok) os_DeleteFile(to);
    return ok;
}

bool CFileMgr::DeleteUserFile(const char* path) {
    CScopedLock guard(lock_);
    char full[kOsMaxPath];
    return UserPath(path, full, sizeof(full)) && os_DeleteFile(full);
}
