/*
 * Does file and folder chores on disk paths through system calls, with no shared state and no
 * descriptor left open after a call. The one chore with several steps is os_MoveDiskFile, which
 * tries a rename and falls back to CopyFile, which in turn writes through WriteAll.
 */
#include "core/os/os_disk_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the file's bytes into a new file (which must not exist yet).
bool CopyFile(const char* source, const char* target) {
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes an existing target fail the copy, which also keeps the unlink below from
    // deleting a file this call did not create. The copy gets mode 0600, not the mode of the
    // source.
    const int out = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof(block));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        if (!WriteAll(out, block, static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // A write error may surface only at close, so its result counts before the copy is kept.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(target);
    return ok;
}

}  // namespace

bool os_IsExecutableFileSystem(const std::string& folder) {
    struct statvfs info;
    // A folder that cannot be examined is reported as not executable.
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

bool os_MakeUniqueFolder(std::string* pattern) { return ::mkdtemp(pattern->data()) != nullptr; }

bool os_MakeUniqueFile(std::string* pattern, std::size_t suffixLength) {
    if (suffixLength > pattern->size()) return false;
    // The file is created along with its name, so the name stays taken after the close. For
    // "modXXXXXX.so" the suffixLength is 3.
    const int fd = ::mkostemps(pattern->data(), static_cast<int>(suffixLength), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool os_CanonicalDiskPath(const std::string& path, std::string* canonical) {
    char* const resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *canonical = resolved;
    std::free(resolved);
    return true;
}

bool os_RemoveDiskFolder(const std::string& folder) { return ::rmdir(folder.c_str()) == 0; }

bool os_DeleteDiskFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool os_MoveDiskFile(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    // Only a move between file systems is copied; any other rename error is final.
    if (errno != EXDEV) return false;
    if (!CopyFile(source.c_str(), target.c_str())) return false;
    ::unlink(source.c_str());
    return true;
}

DiskPathKind os_GetDiskPathKind(const std::string& path) {
    std::string disk = path;
    if (disk.size() > 1 && disk.back() == '/') disk.pop_back();
    struct stat st;
    // stat follows links, so a link to a folder is a Folder. Any failure of stat gives None.
    if (::stat(disk.c_str(), &st) != 0) return DiskPathKind::None;
    return S_ISDIR(st.st_mode) ? DiskPathKind::Folder : DiskPathKind::Other;
}
