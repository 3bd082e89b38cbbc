/*
 * Plays a client's end of a local connection. The net manager calls back into NewConnection and
 * Disconnect, which set and clear the one connection that sending depends on. Arrived packets are
 * stored only when Pump is called.
 */
#include "tests/server/support/fake_client.h"

#include "net/manager/local_driver.h"
#include "net/packets/packet_writer.h"

FakeClient::FakeClient(CNetDriver* serverDriver) {
    net_.Init();
    // The handler is set before the drivers are paired, so a connection reported during pairing
    // reaches NewConnection.
    net_.SetNetHandler(this);
    driver_ = static_cast<CLocalDriver*>(net_.AddDriver("local"));
    if (driver_ && serverDriver) driver_->ConnectTo(serverDriver);
}

FakeClient::~FakeClient() {
    // The driver tells its peer on the way out.
    net_.Term();
}

void FakeClient::Pump() {
    net_.Update("Client: ", 0.0f);
    CPacketReader packet;
    CNetConn* from = nullptr;
    while (net_.GetPacket(&packet, &from)) {
        const auto id = static_cast<std::uint8_t>(packet.ReadBits(8));
        // Reading the id moved the position by 8 bits; it is reset before the copy is stored.
        packet.SetPosition(0);
        received_[id].push_back(packet);
        ids_.push_back(id);
    }
}

bool FakeClient::Send(CPacketWriter& writer, bool guaranteed) {
    CPacketReader packet;
    packet.FromWriter(writer);
    return Send(packet, guaranteed);
}

bool FakeClient::Send(const CPacketReader& packet, bool guaranteed) {
    return connection_ && net_.Send(packet, connection_, guaranteed ? 1u : 0u);
}

bool FakeClient::Send(const ClientMessageDesc& message, bool guaranteed) {
    return Send(ClientMessagePacket(message), guaranteed);
}

void FakeClient::ClearReceived() {
    received_.clear();
    ids_.clear();
}

void FakeClient::Disconnect() {
    // The pointer is left for the handler's Disconnect to clear.
    if (connection_) net_.Disconnect(connection_, kDisconnectClientLeft);
}

const std::vector<CPacketReader>& FakeClient::Received(std::uint8_t id) const {
    // A reference is returned, so the empty result must outlive the call.
    static const std::vector<CPacketReader> none;
    const auto found = received_.find(id);
    return found == received_.end() ? none : found->second;
}

bool FakeClient::NewConnection(CNetConn* connection, bool /*isLocal*/) {
    if (connection_) return false;
    connection_ = connection;
    return true;
}

void FakeClient::Disconnect(CNetConn* connection, std::uint32_t reason) {
    // The end of a refused connection must not clear the one kept.
    if (connection != connection_) return;
    connection_ = nullptr;
    disconnectReason_ = reason;
}

void FakeClient::UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) {}
