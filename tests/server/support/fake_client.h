// A client of the server under test, without a client manager: its own net
// manager with a local driver paired with one of the server's local
// drivers. It sends raw packets or client messages from their descriptions
// (tools/net/client_messages_writer.h) and keeps every packet it receives,
// sorted by the packet's 8-bit message id, in the order they came.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "tools/net/client_messages_writer.h"

class CLocalDriver;
class CNetDriver;
class CPacketWriter;

class FakeClient final : public CNetHandler {
public:
    // Pairs a local driver of its own with the server's driver, which must
    // be a local driver not paired yet.
    explicit FakeClient(CNetDriver* serverDriver);
    ~FakeClient() override;
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    // Updates the net manager ("Client: "), then takes every packet that
    // arrived.
    void Pump();
    // The bits written so far, as one packet; false without a connection.
    bool Send(CPacketWriter& writer, bool guaranteed = true);
    bool Send(const CPacketReader& packet, bool guaranteed = true);
    // A client-to-server message from its description.
    bool Send(const ClientMessageDesc& message, bool guaranteed = true);
    // Ends the connection from this side.
    void Disconnect();

    bool IsConnected() const { return connection_ != nullptr; }
    // The packets received with that id (each at position 0), oldest first.
    const std::vector<CPacketReader>& Received(std::uint8_t id) const;
    // The id of every packet received, in order.
    const std::vector<std::uint8_t>& ReceivedIds() const { return ids_; }
    // Forgets what was received so far.
    void ClearReceived();
    std::uint32_t DisconnectReason() const { return disconnectReason_; }
    CNetMgr& NetMgr() { return net_; }
    CLocalDriver* Driver() const { return driver_; }

    // CNetHandler: the first connection is kept, any other refused.
    bool NewConnection(CNetConn* connection, bool isLocal) override;
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override;

private:
    CNetMgr net_;
    CLocalDriver* driver_ = nullptr;
    CNetConn* connection_ = nullptr;
    std::map<std::uint8_t, std::vector<CPacketReader>> received_;
    std::vector<std::uint8_t> ids_;
    std::uint32_t disconnectReason_ = 0;
};
