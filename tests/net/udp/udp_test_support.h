// Fixtures for the UDP tests: free loopback ports, a raw socket that plays a
// peer byte by byte, a side (net manager, recording handler, UDP driver),
// pumping with a real-time bound, and seams over the test's virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/os/os_socket.h"
#include "core/os/sys_system.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_socket.h"
#include "net/netmgr_test_support.h"
#include "tools/udp/udp_datagram_writer.h"

inline constexpr std::uint8_t kTestGuid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
inline constexpr std::uint8_t kOtherGuid[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
inline constexpr std::uint8_t kLoopback[4] = {127, 0, 0, 1};

inline UdpAddress Loopback(std::uint16_t port) {
    UdpAddress address;
    address.bytes[0] = 127;
    address.bytes[3] = 1;
    address.port = port;
    return address;
}

// A port nobody holds right now: bound on 127.0.0.1, read back, released.
inline std::uint16_t FreeUdpPort() {
    UdpAddress bound;
    const OsSocket socket = udp_CreateBoundSocket(Loopback(0), &bound, false);
    EXPECT_NE(socket, kOsInvalidSocket);
    os_CloseSocket(socket);
    return bound.port;
}

// A peer on 127.0.0.1 (or another loopback address, 127.0.0.<last>) that
// sends and receives raw datagrams. Without SO_REUSEADDR by default: port 0
// could otherwise land on a port another such socket holds (a host's, say),
// and the two would share it.
class RawPeer {
public:
    explicit RawPeer(std::uint16_t port = 0, bool reuse = false, std::uint8_t last = 1) {
        UdpAddress address = Loopback(port);
        address.bytes[3] = last;
        socket_ = udp_CreateBoundSocket(address, &address_, reuse);
        EXPECT_NE(socket_, kOsInvalidSocket);
    }
    ~RawPeer() { os_CloseSocket(socket_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Send(const UdpBytes& bytes, std::uint16_t port) {
        return os_SendTo(socket_, bytes.data(), bytes.size(), Loopback(port)) == static_cast<std::int64_t>(bytes.size());
    }
    // The next datagram within the time, or false.
    bool Receive(UdpBytes* bytes, std::uint32_t timeoutMs, UdpAddress* from = nullptr) {
        if (os_WaitReadable(socket_, kOsInvalidWake, timeoutMs) != OsWaitResult::kReadable) return false;
        std::uint8_t buffer[kUdpMaxDatagramBytes];
        UdpAddress sender;
        const std::int64_t got = os_ReceiveFrom(socket_, buffer, sizeof(buffer), &sender);
        if (got < 0) return false;
        bytes->assign(buffer, buffer + got);
        if (from) *from = sender;
        return true;
    }
    // The next unconnected message within the time, skipping other datagrams.
    bool ReceiveMessage(UdpUnconnected* message, std::uint32_t timeoutMs) {
        UdpBytes bytes;
        while (Receive(&bytes, timeoutMs)) {
            *message = UdpUnconnected{};
            if (udp_ReadUnconnected(udptool_Packet(bytes), message) == UdpParse::kOk) return true;
        }
        return false;
    }
    std::uint16_t Port() const { return address_.port; }
    OsSocket Socket() const { return socket_; }

private:
    OsSocket socket_ = kOsInvalidSocket;
    UdpAddress address_;
};

// Records what a net manager reports; called on the main thread only.
class UdpHandler : public CNetHandler {
public:
    bool NewConnection(CNetConn* connection, bool) override {
        connections.push_back(connection);
        return accept;
    }
    void Disconnect(CNetConn* connection, std::uint32_t reason) override {
        disconnects.push_back({connection, reason});
        packetsAtDisconnect.push_back(packets.size());
        std::erase(connections, connection);
    }
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override {
        strays.push_back({udptool_Bytes(packet), {address[0], address[1], address[2], address[3]}, port});
    }

    struct Stray {
        UdpBytes bytes;
        std::vector<std::uint8_t> address;
        std::uint16_t port;
    };
    bool accept = true;
    std::vector<CNetConn*> connections;
    std::vector<std::pair<CNetConn*, std::uint32_t>> disconnects;
    // How many packets the side had taken when each disconnect was reported.
    std::vector<std::size_t> packetsAtDisconnect;
    std::vector<Stray> strays;
    std::vector<CPacketReader> packets;
};

// One net manager with its handler and its UDP driver.
struct UdpSide {
    explicit UdpSide(const std::uint8_t* guid = kTestGuid) {
        mgr.Init();
        mgr.SetNetHandler(&handler);
        mgr.SetAppGuid(guid);
        driver = static_cast<CUDPDriver*>(mgr.AddDriver("internet"));
        EXPECT_NE(driver, nullptr);
    }
    // One frame's worth: the drivers' update, then every received packet.
    void Pump() {
        mgr.Update("", 0.0f);
        CPacketReader packet;
        CNetConn* from = nullptr;
        while (mgr.GetPacket(&packet, &from)) handler.packets.push_back(packet);
    }
    QVResult Host(std::uint16_t port, std::uint32_t maxConnections, const char16_t* name = u"Hall",
                  std::uint8_t flag = 0, std::uint8_t value = 0, const char16_t* bind = u"127.0.0.1") {
        auto info = std::make_unique<NetHostInfo>();
        info->port = port;
        for (std::size_t i = 0; bind[i]; ++i) info->bindAddress[i] = bind[i];
        info->maxConnections = maxConnections;
        for (std::size_t i = 0; name[i]; ++i) info->sessionName[i] = name[i];
        info->sessionFlag = flag;
        info->sessionValue = value;
        return driver->HostSession(info.get());
    }
    QVResult Join(std::uint16_t port) {
        const std::string text = "127.0.0.1:" + std::to_string(port);
        return driver->ConnectTCP(true, text.c_str());
    }

    UdpHandler handler;
    CNetMgr mgr;
    CUDPDriver* driver = nullptr;
};

// Until the listen thread has taken every datagram off the socket.
inline void WaitUntilTaken(OsSocket socket) {
    int pending = 1;
    for (int waited = 0; waited < 30000 && pending > 0; ++waited) {
        if (ioctl(socket, FIONREAD, &pending) != 0) return;
        if (pending > 0) sys_Sleep(1);
    }
}

// Pumps the sides until the condition holds or the real time runs out.
inline bool PumpUntil(const std::function<bool()>& done, std::initializer_list<UdpSide*> sides,
                      std::uint32_t limitMs = 20000) {
    for (std::uint32_t waited = 0; waited < limitMs; ++waited) {
        for (UdpSide* side : sides) side->Pump();
        if (done()) return true;
        sys_Sleep(1);
    }
    return false;
}

inline CPacketReader Numbered(std::uint32_t serial) { return MakePacket(42, serial, 24); }

// Until the peer's disconnect notice has reached the connection, read by the
// listen thread while the test pumps nothing.
inline bool WaitForPeerNotice(CNetConn* connection, std::uint32_t limitMs = 10000) {
    auto* const udp = static_cast<CUDPConn*>(connection);
    for (std::uint32_t waited = 0; waited < limitMs; ++waited) {
        if (udp->IsPeerDisconnected()) return true;
        sys_Sleep(1);
    }
    return udp->IsPeerDisconnected();
}

// Seams over a ManualClock: a wait looks at the socket for a real moment and
// then lets the whole requested time pass on the virtual clock; sleeps only
// advance it.
struct VirtualSeams {
    static OsWaitResult Wait(void* context, OsSocket socket, std::uint32_t timeoutMs) {
        if (os_WaitReadable(socket, kOsInvalidWake, 2) == OsWaitResult::kReadable) return OsWaitResult::kReadable;
        static_cast<ManualClock*>(context)->AdvanceMs(timeoutMs);
        return OsWaitResult::kTimeout;
    }
    static void Sleep(void* context, std::uint32_t ms) { static_cast<ManualClock*>(context)->AdvanceMs(ms); }
    static UdpSeams On(ManualClock& clock) {
        UdpSeams seams = udp_DefaultSeams();
        seams.wait = &Wait;
        seams.sleep = &Sleep;
        seams.context = &clock;
        return seams;
    }
};
