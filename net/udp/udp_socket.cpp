/*
 * Opens, reads and writes the driver's UDP sockets on top of the OS layer, turning its results
 * into a few statuses. udp_CreateBoundSocket yields a non-blocking socket, udp_Receive takes one
 * datagram from it per call, and udp_SendRaw sends one, damaging it on purpose when the simulation
 * asks for that. The default seams route sending, waiting and sleeping to these real functions,
 * through pointers that can be replaced.
 */
#include "net/udp/udp_socket.h"

#include "core/base/random.h"
#include "core/errors/error_report.h"
#include "core/os/sys_system.h"
#include "net/udp/udp_settings.h"
#include "net/udp/udp_wire.h"

namespace {

bool SendThroughSocket(void*, OsSocket socket, const CPacketReader& datagram, const UdpAddress& to) {
    return udp_SendRaw(socket, datagram, to);
}

OsWaitResult PollSocket(void*, OsSocket socket, std::uint32_t timeoutMs) {
    const OsWaitResult result = os_WaitReadable(socket, kOsInvalidWake, timeoutMs);
    // Anything but readable, errors included, is reported as a timeout, so callers handle just two
    // outcomes.
    return result == OsWaitResult::kReadable ? result : OsWaitResult::kTimeout;
}

void SleepFor(void*, std::uint32_t ms) { sys_Sleep(ms); }

}  // namespace

UdpSeams udp_DefaultSeams() {
    UdpSeams seams;
    seams.send = &SendThroughSocket;
    seams.wait = &PollSocket;
    seams.sleep = &SleepFor;
    return seams;
}

OsSocket udp_CreateBoundSocket(const UdpAddress& address, UdpAddress* bound, bool reuseAddress,
                               std::int32_t debugLevel) {
    const OsSocket socket = os_CreateUdpSocket();
    if (socket == kOsInvalidSocket) return kOsInvalidSocket;
    if (!os_SetNonBlocking(socket)) {
        if (debugLevel) sys_DebugPrint("ioctlsocket FIONBIO (nonblocking) returned %d", os_GetSocketError());
        os_CloseSocket(socket);
        return kOsInvalidSocket;
    }
    // Must precede the bind, as address reuse has no effect on a socket already bound.
    if (reuseAddress && !os_SetReuseAddress(socket, true)) {
        if (debugLevel) sys_DebugPrint("setsockopt SO_REUSEADDR returned %d", os_GetSocketError());
        os_CloseSocket(socket);
        return kOsInvalidSocket;
    }
    UdpAddress local;
    // The name is read after binding because port 0 lets the system choose; this is where the real
    // port becomes known.
    if (!os_Bind(socket, address) || !os_GetSocketName(socket, &local)) {
        os_CloseSocket(socket);
        return kOsInvalidSocket;
    }
    if (bound) *bound = local;
    return socket;
}

UdpReceiveStatus udp_Receive(OsSocket socket, CPacketReader* packet, UdpAddress* from, std::uint32_t* length,
                             int* error, std::int32_t debugLevel) {
    std::uint8_t buffer[kUdpMaxDatagramBytes];
    if (length) *length = 0;
    if (error) *error = 0;
    const std::int64_t got = os_ReceiveFrom(socket, buffer, sizeof(buffer), from);
    if (got < 0) {
        // Fetched at once, before another socket call can replace it.
        const int code = os_GetSocketError();
        if (error) *error = code;
        if (os_IsWouldBlockError(code) || os_IsInterruptedError(code)) return UdpReceiveStatus::kWouldBlock;
        // Windows can report a reset on a UDP socket after an earlier send reached a closed port,
        // so it is kept apart from real errors.
        if (os_IsConnectionResetError(code)) return UdpReceiveStatus::kReset;
        if (debugLevel > 1) {
            sys_DebugPrint("UDP: recvfrom returned error %d (max packet size %d)", code,
                           static_cast<int>(kUdpMaxDatagramBytes));
        }
        return UdpReceiveStatus::kError;
    }
    // Set before the size checks, so the caller learns the length of empty and oversized datagrams
    // too; the packet is filled only for kDatagram.
    if (length) *length = got > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(got);
    if (got == 0) {
        if (debugLevel > 1) sys_DebugPrint("UDP: recvfrom received a zero-length message");
        return UdpReceiveStatus::kEmpty;
    }
    if (got > static_cast<std::int64_t>(sizeof(buffer))) return UdpReceiveStatus::kOversized;
    udp_PacketFromBytes(buffer, static_cast<std::uint32_t>(got), packet);
    return UdpReceiveStatus::kDatagram;
}

bool udp_SendRaw(OsSocket socket, const CPacketReader& packet, const UdpAddress& to) {
    std::uint8_t buffer[kUdpMaxDatagramBytes];
    const std::uint32_t size = udp_PacketToBytes(packet, buffer, sizeof(buffer));
    // Size 0 for a packet that has bits means it could not be converted; a packet without bits
    // goes out as an empty datagram.
    if (size == 0 && packet.GetLength() != 0) return false;
    const std::int32_t corruption = udp_GetLiveSettings().simulation.corruption;
    // The draw is 0 to 99, so a setting of 5 hits 5 values in 100 and 100 hits them all. The size
    // test also keeps the index draw below from having an empty range.
    if (size && corruption > 0 && rnd_NextBelow(100) < static_cast<std::uint32_t>(corruption)) {
        const std::uint32_t damaged = rnd_NextBelow(10) + 1;
        // Only the local buffer is damaged, so a resend of the same packet starts intact.
        // Positions may repeat, so fewer bytes than drawn can change.
        for (std::uint32_t i = 0; i < damaged; ++i) buffer[rnd_NextBelow(size)] = static_cast<std::uint8_t>(rnd_Next());
    }
    return os_SendTo(socket, buffer, size, to) >= 0;
}

const char* udp_GetLastErrorText() { return os_GetSocketErrorName(os_GetSocketError()); }
