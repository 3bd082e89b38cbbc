/*
 * Reads a small file into a string in one go, and tells whether two paths lead to the same file by
 * device and inode number.
 */
#include "core/os/profile_local_file.h"

#include <sys/stat.h>

#include "core/os/os_path.h"
#include "core/os/win32_file.h"

namespace {

// Text files the core reads whole are small; anything this large is not one.
constexpr std::uint64_t kMaxLocalFileSize = 64u * 1024u * 1024u;

}  // namespace

bool LocalReadWholeFile(const char* path, std::string* contents) {
    if (!path || !*path || !contents) return false;
    CWin32ReadFile file;
    if (!file.Open(path)) return false;
    const std::uint64_t size = file.GetSize();
    // Checked before the string is allocated; the limit also keeps the size within the 32 bits
    // that Read takes.
    if (size > kMaxLocalFileSize) return false;
    std::string data(static_cast<std::size_t>(size), '\0');
    // The bytes go to a local string first, so a failed read leaves the caller's contents as they
    // were.
    if (size != 0 && !file.Read(data.data(), static_cast<std::uint32_t>(size))) return false;
    *contents = std::move(data);
    return true;
}

bool LocalGetFileId(const char* path, LocalFileId* id) {
    if (!path || !*path || !id) return false;
    std::string disk;
    if (!os_ToDiskPath(path, &disk)) return false;
    struct stat info {};
    // stat follows symbolic links, so a link and its target give the same id.
    if (::stat(disk.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    id->device = static_cast<std::uint64_t>(info.st_dev);
    id->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}
