// The UDP driver's socket calls, and the seams through which every datagram
// leaves and every blocking loop waits, so tests can put an in-memory
// channel and a virtual clock in their place.
#pragma once

#include <cstdint>

#include "core/os/os_socket.h"
#include "net/packets/packet_reader.h"
#include "net/udp/udp_address.h"

// Sends one datagram; true unless the send call failed.
using UdpSendFn = bool (*)(void* context, OsSocket socket, const CPacketReader& datagram, const UdpAddress& to);
// Waits up to timeoutMs for the socket to become readable (kReadable or
// kTimeout). A virtual-clock test advances its clock here.
using UdpWaitFn = OsWaitResult (*)(void* context, OsSocket socket, std::uint32_t timeoutMs);
// The pauses between repeated disconnect notices.
using UdpSleepFn = void (*)(void* context, std::uint32_t ms);

struct UdpSeams {
    UdpSendFn send = nullptr;
    UdpWaitFn wait = nullptr;
    UdpSleepFn sleep = nullptr;
    void* context = nullptr;
};
// udp_SendRaw, a poll on the socket, and a real sleep.
UdpSeams udp_DefaultSeams();

// socket, non-blocking, SO_REUSEADDR (unless told not to), bind, then the
// bound address read back. kOsInvalidSocket on any failure (the socket is
// closed again).
OsSocket udp_CreateBoundSocket(const UdpAddress& address, UdpAddress* bound, bool reuseAddress = true,
                               std::int32_t debugLevel = 0);

enum class UdpReceiveStatus {
    kDatagram,
    kEmpty,       // a zero-length datagram
    kWouldBlock,  // nothing waiting
    kOversized,   // more than 8192 bytes: dropped
    kReset,       // an earlier send's "port unreachable": nothing to do
    kError,
};
// One datagram as a packet of length x 8 bits. `error` receives the socket
// error of kError (and of kReset and kWouldBlock).
UdpReceiveStatus udp_Receive(OsSocket socket, CPacketReader* packet, UdpAddress* from, std::uint32_t* length,
                             int* error, std::int32_t debugLevel);
// The packet's bits as whole bytes to the address; true unless the send
// call failed or the packet is larger than a datagram may be.
bool udp_SendRaw(OsSocket socket, const CPacketReader& packet, const UdpAddress& to);
// The engine's name of the calling thread's last socket error.
const char* udp_GetLastErrorText();
