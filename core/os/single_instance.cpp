/*
 * Decides whether this process is the user's first instance, and carries the raise request from a
 * later one to it. Acquire works out the names and tries the file lock; the loser sends one
 * datagram to a socket whose name both sides derive from the lock path. The winner calls Listen
 * once it can serve requests, then polls TakeRaiseRequests. The open lock descriptor is the claim
 * itself, so it stays open until Release.
 */
#include "core/os/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/os/os_disk_files.h"

namespace {

// Fixed for the product, so that every build finds every other one.
constexpr const char* kInstanceId = "{6B1F3C2A-9D4E-4F7B-A2C5-3E8D1B7F0A64}";
constexpr const char kRaiseRequest[] = "raise";

bool IsFolder(const char* path) {
    return path && *path && os_GetDiskPathKind(path) == DiskPathKind::Folder;
}

// Both instances compute this separately and must agree, so changing either constant would keep
// old and new builds from finding each other's socket.
std::uint64_t HashText(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The length covers only the bytes used, because in an abstract name trailing zeros count as part
// of it. The 65-character socket name gives the family field, one zero byte and 65 more bytes;
// bind and sendto must use the same length to meet.
sockaddr_un AbstractAddress(const std::string& name, socklen_t* length) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace.
    const std::size_t used = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), used);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + used);
    return address;
}

void CloseQuietly(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

}  // namespace

void CSingleInstance::ResolveNames() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsFolder(runtime)) {
        lockPath_ = std::string(runtime) + "/Drossvale-" + kInstanceId + ".lock";
    } else {
        // A shared folder: the user id keeps users apart.
        const char* temp = std::getenv("TMPDIR");
        const std::string folder = IsFolder(temp) ? temp : "/tmp";
        lockPath_ = folder + "/Drossvale-" + std::to_string(::getuid()) + "-" + kInstanceId + ".lock";
    }
    // The socket name follows the lock file, so each runtime folder (each
    // user, each test) has its own.
    char hash[17];
    // Sixteen hex digits, padded with zeros, and the terminator fill the 17 bytes.
    std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(HashText(lockPath_)));
    socketName_ = std::string("Drossvale-") + kInstanceId + "-" + hash;
}

InstanceCheck CSingleInstance::Acquire() {
    if (lock_ >= 0) return InstanceCheck::First;
    ResolveNames();
    // An flock lock belongs to the open file, so a descriptor inherited by a started program could
    // hold it after this process ends; O_CLOEXEC prevents that. The file may exist from an earlier
    // run: only the lock on it counts.
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file the rule cannot be kept; the player still gets a game.
    if (fd < 0) return InstanceCheck::First;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        return InstanceCheck::First;
    }
    // Saved at once, since close may overwrite errno.
    const int lockError = errno;
    ::close(fd);
    // Only EWOULDBLOCK means that someone else holds the lock. After any other failure the process
    // runs as First without the lock, and Listen then refuses.
    if (lockError != EWOULDBLOCK) return InstanceCheck::First;

    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) return InstanceCheck::AnotherWithoutWindow;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(socketName_, &length);
    // The send fails when no socket is bound to the name, which is the case until the first
    // instance has called Listen.
    const ssize_t sent = ::sendto(sender, kRaiseRequest, sizeof(kRaiseRequest) - 1, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), length);
    ::close(sender);
    return sent == static_cast<ssize_t>(sizeof(kRaiseRequest) - 1) ? InstanceCheck::AnotherRaised
                                                                  : InstanceCheck::AnotherWithoutWindow;
}

bool CSingleInstance::Listen() {
    if (lock_ < 0) return false;
    if (socket_ >= 0) return true;
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) return false;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(socketName_, &length);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Back to -1, so that IsListening tells the truth and a later Listen can try again.
        CloseQuietly(&socket_);
        return false;
    }
    return true;
}

void CSingleInstance::StopListening() { CloseQuietly(&socket_); }

std::uint32_t CSingleInstance::TakeRaiseRequests() {
    std::uint32_t requests = 0;
    if (socket_ < 0) return 0;
    for (;;) {
        // Larger than the 5-byte request on purpose: a longer datagram such as "raised" arrives as
        // 6 bytes and fails the length test instead of being cut to a match.
        char buffer[16];
        const ssize_t received = ::recv(socket_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) continue;
            // Usually the queue is empty here (EAGAIN); any other error ends the pass too, and the
            // requests counted so far are returned.
            break;
        }
        // Anything but the one request is ignored.
        if (received == static_cast<ssize_t>(sizeof(kRaiseRequest) - 1) &&
            std::memcmp(buffer, kRaiseRequest, sizeof(kRaiseRequest) - 1) == 0) {
            ++requests;
        }
    }
    return requests;
}

void CSingleInstance::Release() {
    // The socket goes first, so that whoever gets the lock next finds the name free to bind.
    StopListening();
    CloseQuietly(&lock_);
}

CSingleInstance& sys_GetSingleInstance() {
    static CSingleInstance instance;
    return instance;
}
