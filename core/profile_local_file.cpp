/*
 * Reads a whole regular file into a string, or gets the device and inode numbers that identify
 * one, after turning backslashes in the path into slashes.
 */
#include "core/profile_local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string DiskPath(const char* path) {
    std::string disk(path);
    for (char& c : disk) {
        if (c == '\\') c = '/';
    }
    return disk;
}

}  // namespace

bool LocalReadWholeFile(const char* path, std::string* contents) {
    if (!path || !*path || !contents) return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; fstat on the open
    // descriptor then rejects it.
    const int fd = ::open(DiskPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string data;
    if (ok) {
        // Only a size hint: the loop goes on until read gives 0, so a file that grows meanwhile is
        // still read to its end.
        data.reserve(static_cast<std::size_t>(info.st_size));
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof(chunk));
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            data.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    // A failed read leaves the caller's string untouched.
    if (ok) *contents = std::move(data);
    return ok;
}

bool LocalGetFileId(const char* path, LocalFileId* id) {
    if (!path || !*path || !id) return false;
    struct stat info {};
    if (::stat(DiskPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    id->device = static_cast<std::uint64_t>(info.st_dev);
    id->inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}
