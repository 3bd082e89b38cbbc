// Sockets: start-up, the IPv4 datagram calls the UDP driver makes, host-name
// lookups, and a wake handle that lets one thread interrupt another's wait
// on a socket. Everything the network code needs of the system's sockets is
// here, so nothing above the platform layer includes a socket header.
#pragma once

#include <cstddef>
#include <cstdint>

using OsSocket = int;
inline constexpr OsSocket kOsInvalidSocket = -1;

// An IPv4 address and port. The address bytes are in network order (a.b.c.d
// is {a, b, c, d}); the port is a plain number.
struct OsIPv4Address {
    std::uint8_t bytes[4] = {};
    std::uint16_t port = 0;
    bool operator==(const OsIPv4Address&) const = default;
};

// Nothing to start or stop here; both return 0 (success).
int os_SocketStartup();
int os_SocketCleanup();
// Clears the calling thread's last socket error.
void os_ClearSocketError();
// The calling thread's last socket error (0 for none).
int os_GetSocketError();
bool os_SetNonBlocking(OsSocket socket);
bool os_CloseSocket(OsSocket socket);

// An IPv4 datagram socket, or kOsInvalidSocket (the error is kept).
OsSocket os_CreateUdpSocket();
bool os_SetReuseAddress(OsSocket socket, bool on);
bool os_SetBroadcast(OsSocket socket, bool on);
bool os_Bind(OsSocket socket, const OsIPv4Address& address);
bool os_GetSocketName(OsSocket socket, OsIPv4Address* address);

// One datagram into the buffer. Returns the datagram's full length, which
// is more than `size` when it did not fit (the rest is lost), 0 for an empty
// datagram, or -1 on an error (os_GetSocketError tells which).
std::int64_t os_ReceiveFrom(OsSocket socket, void* buffer, std::size_t size, OsIPv4Address* from);
// The bytes sent, or -1 on an error.
std::int64_t os_SendTo(OsSocket socket, const void* bytes, std::size_t size, const OsIPv4Address& to);

// Error classes of os_GetSocketError values.
bool os_IsWouldBlockError(int error);
// The "port unreachable" answer to an earlier send, which a datagram socket
// may report on a later call.
bool os_IsConnectionResetError(int error);
bool os_IsInterruptedError(int error);
// The name the engine's messages use for a socket error ("WSAEWOULDBLOCK"
// for EAGAIN, ...), or "<unknown>".
const char* os_GetSocketErrorName(int error);

// Dotted IPv4 text, exactly four decimal parts; false for anything else.
bool os_ParseIPv4(const char* text, std::uint8_t bytes[4]);
// The first IPv4 address of a host name; false when it does not resolve.
bool os_ResolveIPv4(const char* name, std::uint8_t bytes[4]);
bool os_GetHostName(char* buffer, std::size_t size);
// The IPv4 addresses of the interfaces that are up: the others first, in
// the system's order, loopback ones last. Returns how many there are (at
// most `capacity` are stored); -1 when the system cannot list them.
int os_ListIPv4Interfaces(OsIPv4Address* addresses, int capacity);

// A wake handle: Signal makes every wait that includes it return until
// Drain. Invalid handles are -1.
using OsWakeHandle = int;
inline constexpr OsWakeHandle kOsInvalidWake = -1;
OsWakeHandle os_CreateWake();
void os_SignalWake(OsWakeHandle wake);
void os_DrainWake(OsWakeHandle wake);
void os_CloseWake(OsWakeHandle wake);

enum class OsWaitResult { kReadable, kWoken, kTimeout, kError };
// Waits until the socket has a datagram, the wake handle is signalled, or
// the time passes. Either may be invalid (it is then left out); with both
// left out it only sleeps. kReadable wins when both are ready.
OsWaitResult os_WaitReadable(OsSocket socket, OsWakeHandle wake, std::uint32_t timeoutMs);
