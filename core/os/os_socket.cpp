/*
 * Wraps IPv4 UDP sockets, name and interface look-ups and a wake-up handle in calls that report
 * failure by their result. Addresses are held as four bytes in network order plus a port in host
 * order, and are converted to and from sockaddr_in around the system calls. The cause of a failed
 * socket call stays in errno, so read it on the same thread before another call changes it. One
 * wait covers a socket and a wake handle, so a signal on the latter can end a wait for datagrams.
 */
#include "core/os/os_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The address bytes are already in network order and are copied as they are; only the port is
// converted: 80 (0x0050) is stored as the bytes 00 50.
sockaddr_in ToSockaddr(const OsIPv4Address& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(address.port);
    std::memcpy(&in.sin_addr.s_addr, address.bytes, 4);
    return in;
}

OsIPv4Address FromSockaddr(const sockaddr_in& in) {
    OsIPv4Address address;
    std::memcpy(address.bytes, &in.sin_addr.s_addr, 4);
    address.port = ntohs(in.sin_port);
    return address;
}

bool SetIntOption(OsSocket socket, int name, bool on) {
    const int value = on ? 1 : 0;
    return socket >= 0 && ::setsockopt(socket, SOL_SOCKET, name, &value, sizeof(value)) == 0;
}

struct ErrorName {
    int error;
    const char* name;
};

// The names the engine's messages use for socket errors. A datagram socket
// here reports an earlier send's "port unreachable" as ECONNREFUSED; the
// engine treats that as a connection reset.
constexpr ErrorName kErrorNames[] = {
    {EINTR, "WSAEINTR"},
    {EBADF, "WSAEBADF"},
    {EACCES, "WSAEACCES"},
    {EFAULT, "WSAEFAULT"},
    {EINVAL, "WSAEINVAL"},
    {EMFILE, "WSAEMFILE"},
    {EWOULDBLOCK, "WSAEWOULDBLOCK"},
    {EAGAIN, "WSAEWOULDBLOCK"},
    {EINPROGRESS, "WSAEINPROGRESS"},
    {EALREADY, "WSAEALREADY"},
    {ENOTSOCK, "WSAENOTSOCK"},
    {EDESTADDRREQ, "WSAEDESTADDRREQ"},
    {EMSGSIZE, "WSAEMSGSIZE"},
    {EPROTOTYPE, "WSAEPROTOTYPE"},
    {ENOPROTOOPT, "WSAENOPROTOOPT"},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {EOPNOTSUPP, "WSAEOPNOTSUPP"},
    {EPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {EAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {EADDRINUSE, "WSAEADDRINUSE"},
    {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ENETDOWN, "WSAENETDOWN"},
    {ENETUNREACH, "WSAENETUNREACH"},
    {ENETRESET, "WSAENETRESET"},
    {ECONNABORTED, "WSAECONNABORTED"},
    {ECONNRESET, "WSAECONNRESET"},
    {ECONNREFUSED, "WSAECONNRESET"},
    {ENOBUFS, "WSAENOBUFS"},
    {EISCONN, "WSAEISCONN"},
    {ENOTCONN, "WSAENOTCONN"},
    {ESHUTDOWN, "WSAESHUTDOWN"},
    {ETOOMANYREFS, "WSAETOOMANYREFS"},
    {ETIMEDOUT, "WSAETIMEDOUT"},
    {ELOOP, "WSAELOOP"},
    {ENAMETOOLONG, "WSAENAMETOOLONG"},
    {EHOSTDOWN, "WSAEHOSTDOWN"},
    {EHOSTUNREACH, "WSAEHOSTUNREACH"},
    {ENOTEMPTY, "WSAENOTEMPTY"},
    {EUSERS, "WSAEUSERS"},
    {EDQUOT, "WSAEDQUOT"},
    {ESTALE, "WSAESTALE"},
    {EREMOTE, "WSAEREMOTE"},
    {ENOSYS, "WSASYSNOTREADY"},
};

}  // namespace

// The system's sockets need no set-up or release, so this call and the next just report 0.
int os_SocketStartup() { return 0; }

int os_SocketCleanup() { return 0; }

void os_ClearSocketError() { errno = 0; }

int os_GetSocketError() { return errno; }

bool os_SetNonBlocking(OsSocket socket) {
    if (socket < 0) return false;
    const int flags = ::fcntl(socket, F_GETFL);
    // Adds the flag to those already set; writing O_NONBLOCK alone would clear the others.
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool os_CloseSocket(OsSocket socket) { return socket >= 0 && ::close(socket) == 0; }

OsSocket os_CreateUdpSocket() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return socket >= 0 ? socket : kOsInvalidSocket;
}

bool os_SetReuseAddress(OsSocket socket, bool on) { return SetIntOption(socket, SO_REUSEADDR, on); }

bool os_SetBroadcast(OsSocket socket, bool on) { return SetIntOption(socket, SO_BROADCAST, on); }

// Port 0 lets the system choose a free port, which os_GetSocketName then reports.
bool os_Bind(OsSocket socket, const OsIPv4Address& address) {
    if (socket < 0) return false;
    const sockaddr_in in = ToSockaddr(address);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&in), sizeof(in)) == 0;
}

bool os_GetSocketName(OsSocket socket, OsIPv4Address* address) {
    if (socket < 0 || !address) return false;
    sockaddr_in in{};
    socklen_t length = sizeof(in);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&in), &length) != 0 || in.sin_family != AF_INET) {
        return false;
    }
    *address = FromSockaddr(in);
    return true;
}

// The result may be larger than size: a 2000-byte datagram read into 1400 bytes returns 2000, with
// just the first 1400 stored. Compare the two before using the result as a length. 0 is an empty
// datagram, not a closed connection.
std::int64_t os_ReceiveFrom(OsSocket socket, void* buffer, std::size_t size, OsIPv4Address* from) {
    sockaddr_in in{};
    socklen_t length = sizeof(in);
    // MSG_TRUNC makes the call report the datagram's real length, so an
    // oversized one can be told from one that just fits.
    const ssize_t got = ::recvfrom(socket, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&in), &length);
    if (got < 0) return -1;
    if (from) *from = FromSockaddr(in);
    return got;
}

std::int64_t os_SendTo(OsSocket socket, const void* bytes, std::size_t size, const OsIPv4Address& to) {
    const sockaddr_in in = ToSockaddr(to);
    const ssize_t sent = ::sendto(socket, bytes, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof(in));
    return sent < 0 ? -1 : sent;
}

bool os_IsWouldBlockError(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool os_IsConnectionResetError(int error) { return error == ECONNREFUSED || error == ECONNRESET; }

bool os_IsInterruptedError(int error) { return error == EINTR; }

const char* os_GetSocketErrorName(int error) {
    for (const ErrorName& entry : kErrorNames) {
        if (entry.error == error) return entry.name;
    }
    return "<unknown>";
}

bool os_ParseIPv4(const char* text, std::uint8_t bytes[4]) {
    if (!text || !bytes) return false;
    in_addr address{};
    if (::inet_pton(AF_INET, text, &address) != 1) return false;
    std::memcpy(bytes, &address.s_addr, 4);
    return true;
}

bool os_ResolveIPv4(const char* name, std::uint8_t bytes[4]) {
    if (!name || !*name || !bytes) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type is named because getaddrinfo can otherwise return an entry per type for the
    // same address.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &results) != 0 || !results) return false;
    bool found = false;
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        std::memcpy(bytes, &in->sin_addr.s_addr, 4);
        found = true;
        break;
    }
    ::freeaddrinfo(results);
    return found;
}

bool os_GetHostName(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    if (::gethostname(buffer, size) != 0) return false;
    buffer[size - 1] = 0;
    return true;
}

// Returns how many addresses there are, not how many were stored: with 3 found and a capacity of
// 2, two are written and the result is 3. Limit a loop over the array to the smaller number. A
// null array just counts; -1 means the list could not be read.
int os_ListIPv4Interfaces(OsIPv4Address* addresses, int capacity) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return -1;
    int count = 0;
    // Two passes: the outward-facing interfaces, then loopback.
    for (int pass = 0; pass < 2; ++pass) {
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            if ((entry->ifa_flags & IFF_UP) == 0) continue;
            const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            if (loopback != (pass == 1)) continue;
            if (addresses && count < capacity) {
                addresses[count] = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr));
                addresses[count].port = 0;
            }
            ++count;
        }
    }
    ::freeifaddrs(list);
    return count;
}

// An eventfd holds a 64-bit counter and is readable while that is above zero. Non-blocking mode
// keeps a drain with nothing pending from waiting.
OsWakeHandle os_CreateWake() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd >= 0 ? fd : kOsInvalidWake;
}

void os_SignalWake(OsWakeHandle wake) {
    if (wake < 0) return;
    const std::uint64_t one = 1;
    // A full counter is still signalled, so a failed write changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof(one));
}

// One read takes the whole counter and resets it to zero, so three signals before it make a single
// wake-up. Without a drain the handle stays readable, and later waits on it return at once.
void os_DrainWake(OsWakeHandle wake) {
    if (wake < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake, &count, sizeof(count));
}

void os_CloseWake(OsWakeHandle wake) {
    if (wake >= 0) ::close(wake);
}

// Either handle may be negative and is then left out; the indexes remember which slot each one
// got. With neither, poll merely sleeps for the timeout.
OsWaitResult os_WaitReadable(OsSocket socket, OsWakeHandle wake, std::uint32_t timeoutMs) {
    pollfd fds[2] = {};
    nfds_t count = 0;
    int socketIndex = -1;
    int wakeIndex = -1;
    if (socket >= 0) {
        socketIndex = static_cast<int>(count);
        fds[count++] = {socket, POLLIN, 0};
    }
    if (wake >= 0) {
        wakeIndex = static_cast<int>(count);
        fds[count++] = {wake, POLLIN, 0};
    }
    // poll takes an int, in which a negative value means no limit: 5000 stays 5000, while anything
    // above 0x7FFFFFFF waits without a time limit.
    const int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    const int ready = ::poll(count ? fds : nullptr, count, timeout);
    // A signal handler can cut the wait short, so kTimeout may come before the full time has
    // passed.
    if (ready < 0) return errno == EINTR ? OsWaitResult::kTimeout : OsWaitResult::kError;
    if (ready == 0) return OsWaitResult::kTimeout;
    // The socket goes first: when both are ready the caller gets kReadable, and the wake stays
    // pending for a later wait until it is drained.
    if (socketIndex >= 0) {
        const short events = fds[socketIndex].revents;
        if (events & POLLNVAL) return OsWaitResult::kError;
        // A pending error (an earlier send's "port unreachable") is taken
        // by the next receive call, so it counts as readable.
        if (events & (POLLIN | POLLERR)) return OsWaitResult::kReadable;
    }
    if (wakeIndex >= 0 && (fds[wakeIndex].revents & POLLIN)) return OsWaitResult::kWoken;
    // Reached when poll reported something other than readable data, such as an invalid wake
    // handle.
    return OsWaitResult::kError;
}
