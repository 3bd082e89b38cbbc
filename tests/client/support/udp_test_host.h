// A remote server for the session tests: a net manager of its own whose UDP
// driver hosts on 127.0.0.1 on a free port. The test's loop pumps it beside
// the client frame; it records the connections it is offered (accepting
// them), what each sends, by message id in arrival order, and how each
// leaves, and sends the messages the test builds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/os/sys_system.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/manager/net_records.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_socket.h"

class UdpTestHost final : public CNetHandler {
public:
    struct Received {
        CNetConn* from;
        std::uint8_t id;
        // Positioned after the id.
        CPacketReader body;
    };
    struct Left {
        CNetConn* connection;
        std::uint32_t reason;
    };

    // The peers must speak for the same application to be let in.
    explicit UdpTestHost(const std::uint8_t* appGuid) {
        mgr_.Init();
        mgr_.SetNetHandler(this);
        mgr_.SetAppGuid(appGuid);
        driver_ = static_cast<CUDPDriver*>(mgr_.AddDriver("internet"));
    }
    ~UdpTestHost() override { mgr_.Term(); }
    UdpTestHost(const UdpTestHost&) = delete;
    UdpTestHost& operator=(const UdpTestHost&) = delete;

    // Hosts on a port nobody holds right now; false when that fails.
    bool Host(std::uint32_t maxConnections = 4) {
        if (!driver_) return false;
        port_ = FreePort();
        auto info = std::make_unique<NetHostInfo>();
        info->port = port_;
        const char16_t bind[] = u"127.0.0.1";
        for (std::size_t i = 0; bind[i]; ++i) info->bindAddress[i] = bind[i];
        info->maxConnections = maxConnections;
        return port_ != 0 && driver_->HostSession(info.get()) == QV_OK;
    }
    std::uint16_t Port() const { return port_; }
    // The socket-address record a session of the host carries.
    void FillSession(NetSession& session) const {
        UdpAddress address;
        address.bytes[0] = 127;
        address.bytes[3] = 1;
        address.port = port_;
        udp_AddressToSockaddr(address, session.hostAddress);
    }

    // One frame of the host: the driver's update, then every packet.
    void Pump() {
        mgr_.Update("Host: ", 0.0f);
        CPacketReader packet;
        CNetConn* from = nullptr;
        while (mgr_.GetPacket(&packet, &from)) {
            const auto id = static_cast<std::uint8_t>(packet.ReadBits(8));
            received_.push_back({from, id, packet});
        }
    }
    // Pumps the host and runs the other side's frame until the condition
    // holds or the real time runs out.
    bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& otherSide,
                   std::uint32_t limitMs = 10000) {
        for (std::uint32_t waited = 0; waited < limitMs; ++waited) {
            Pump();
            if (otherSide) otherSide();
            if (done()) return true;
            sys_Sleep(1);
        }
        return false;
    }

    // The message's bits after the 8-bit id, guaranteed.
    bool Send(CNetConn* connection, std::uint8_t id, const std::function<void(CPacketWriter&)>& body = {}) {
        CPacketWriter writer;
        writer.WriteBits(id, 8);
        if (body) body(writer);
        CPacketReader packet;
        packet.FromWriter(writer);
        return mgr_.Send(packet, connection, 1);
    }
    // Ends the connection; the peer hears the reason.
    void Drop(CNetConn* connection, std::uint32_t reason) { mgr_.Disconnect(connection, reason); }

    bool NewConnection(CNetConn* connection, bool) override {
        connections_.push_back(connection);
        return true;
    }
    void Disconnect(CNetConn* connection, std::uint32_t reason) override {
        left_.push_back({connection, reason});
        std::erase(connections_, connection);
    }
    void UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) override {}

    const std::vector<CNetConn*>& Connections() const { return connections_; }
    const std::vector<Received>& ReceivedMessages() const { return received_; }
    std::vector<std::uint8_t> ReceivedIds() const {
        std::vector<std::uint8_t> ids;
        for (const Received& message : received_) ids.push_back(message.id);
        return ids;
    }
    const std::vector<Left>& LeftConnections() const { return left_; }
    CUDPDriver* Driver() const { return driver_; }

private:
    static std::uint16_t FreePort() {
        UdpAddress address;
        address.bytes[0] = 127;
        address.bytes[3] = 1;
        UdpAddress bound;
        const OsSocket socket = udp_CreateBoundSocket(address, &bound, false);
        if (socket == kOsInvalidSocket) return 0;
        os_CloseSocket(socket);
        return bound.port;
    }

    CNetMgr mgr_;
    CUDPDriver* driver_ = nullptr;
    std::uint16_t port_ = 0;
    std::vector<CNetConn*> connections_;
    std::vector<Received> received_;
    std::vector<Left> left_;
};
