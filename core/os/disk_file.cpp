/*
 * Opens disk files by descriptor and moves whole byte counts through them. plat_OpenRegularFile
 * opens the name without blocking, lets KeepRegular refuse what is not a regular file, and only
 * then truncates where asked. The whole-file helpers chain that open with plat_WriteFully and
 * close the descriptor themselves, while callers that open one directly must close it.
 */
#include "core/os/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A regular file, with the non-blocking open flag taken off again; otherwise
// the descriptor is closed and -1 returned.
int KeepRegular(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // close may change errno, so the cause is saved and put back for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // The flags are read first and only O_NONBLOCK is masked out, so an O_APPEND set at open
    // survives.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int plat_OpenRegularFile(const std::string& diskPath, PlatOpenMode mode) {
    // Opened non-blocking so that a pipe under the name cannot stall the open.
    constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    switch (mode) {
        case PlatOpenMode::Read: fd = ::open(diskPath.c_str(), O_RDONLY | kCommon); break;
        case PlatOpenMode::WriteCreate:
        case PlatOpenMode::WriteOpen:
            // Never truncate at open: the name may turn out not to be a regular file.
            fd = ::open(diskPath.c_str(), O_WRONLY | O_CREAT | kCommon, 0666);
            break;
        case PlatOpenMode::Append: fd = ::open(diskPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | kCommon, 0666); break;
    }
    if (fd < 0) return -1;
    fd = KeepRegular(fd);
    if (fd < 0) return -1;
    // Truncation waits until KeepRegular has passed the descriptor. WriteOpen shares the open call
    // but keeps the old bytes.
    if (mode == PlatOpenMode::WriteCreate && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (mode == PlatOpenMode::Read) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

long long plat_ReadFully(int fd, void* buffer, unsigned long long length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned long long done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, out + done, length - done);
        if (got > 0) {
            done += static_cast<unsigned long long>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // An error after some bytes reports the short count: 600 of 1000 bytes read, then a
            // failure, returns 600. Callers that need all bytes compare the result with length.
            return done > 0 ? static_cast<long long>(done) : -1;
        }
    }
    return static_cast<long long>(done);
}

bool plat_WriteFully(int fd, const void* buffer, unsigned long long length) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    unsigned long long done = 0;
    while (done < length) {
        const ssize_t put = ::write(fd, in + done, length - done);
        if (put > 0) {
            done += static_cast<unsigned long long>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            // A write that takes no bytes counts as a failure too, as retrying it could loop
            // forever.
            return false;
        }
    }
    return true;
}

bool plat_WriteWholeFile(const std::string& diskPath, const void* data, unsigned long long length) {
    const int fd = plat_OpenRegularFile(diskPath, PlatOpenMode::WriteCreate);
    if (fd < 0) return false;
    const bool written = plat_WriteFully(fd, data, length);
    // close stands first so that it runs even after a failed write; its own failure also makes the
    // result false.
    return ::close(fd) == 0 && written;
}

bool plat_AppendToFile(const std::string& diskPath, const void* data, unsigned long long length) {
    const int fd = plat_OpenRegularFile(diskPath, PlatOpenMode::Append);
    if (fd < 0) return false;
    const bool written = plat_WriteFully(fd, data, length);
    return ::close(fd) == 0 && written;
}
