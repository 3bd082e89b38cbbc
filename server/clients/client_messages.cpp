/*
 * Builds the server's messages about connection and world, and sends them through the net manager.
 * A writer function puts the id and then the fields into a CPacketWriter; a send function turns
 * that into a packet for one client or for all of them. Field order and widths are the wire
 * format, so a change here needs the same change in the code that reads them.
 */
#include "server/clients/client_messages.h"

#include <bit>

#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "server/manager/server_mgr.h"

namespace {

constexpr std::uint32_t kGuaranteed = 1;

// Sends the float's bit pattern, not a rounded number: 1.0f travels as 0x3F800000.
void WriteWord(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

}  // namespace

void sm_WriteProtocolVersion(CPacketWriter& writer, std::uint32_t bandwidthTarget) {
    writer.WriteBits(STC_PROTOCOL_VERSION, kMessageIdBits);
    writer.WriteBits(kNetProtocolVersion, 32);
    writer.WriteBits(bandwidthTarget, 32);
}

void sm_WriteClientId(CPacketWriter& writer, std::uint16_t id, bool local) {
    writer.WriteBits(STC_CLIENT_ID, kMessageIdBits);
    writer.WriteBits(id, 16);
    // The yes or no takes a whole byte on the wire, not a single bit.
    writer.WriteBits(local ? 1u : 0u, 8);
}

void sm_WriteConsoleVar(CPacketWriter& writer, const char* name, const char* value) {
    writer.WriteBits(STC_CONSOLE_VAR, kMessageIdBits);
    writer.WriteString(name ? name : "");
    writer.WriteString(value ? value : "");
}

void sm_WriteLoadWorld(CPacketWriter& writer, double gameSeconds, std::uint16_t fileId) {
    writer.WriteBits(STC_LOAD_WORLD, kMessageIdBits);
    // The 64 bits of the double are sent as they are, so the time loses no precision.
    writer.WriteBits64(std::bit_cast<std::uint64_t>(gameSeconds), 64);
    writer.WriteBits(fileId, 16);
}

void sm_WriteUnloadWorld(CPacketWriter& writer) { writer.WriteBits(STC_UNLOAD_WORLD, kMessageIdBits); }

void sm_WriteClientObject(CPacketWriter& writer, std::uint16_t objectId) {
    writer.WriteBits(STC_CLIENT_OBJECT, kMessageIdBits);
    writer.WriteBits(objectId, 16);
}

void sm_WriteGlobalState(CPacketWriter& writer, const ServerGlobalState& state) {
    writer.WriteBits(STC_GLOBAL_STATE, kMessageIdBits);
    for (const float value : state.position) WriteWord(writer, value);
    for (const float value : state.rotation) WriteWord(writer, value);
}

bool sm_SendToClient(CServerMgr& server, CServerClient& client, const CPacketReader& packet, bool guaranteed) {
    if (!client.connection) return false;
    return server.GetNetMgr().Send(packet, client.connection, guaranteed ? kGuaranteed : 0u);
}

bool sm_SendToClient(CServerMgr& server, CServerClient& client, CPacketWriter& writer, bool guaranteed) {
    CPacketReader packet;
    packet.FromWriter(writer);
    return sm_SendToClient(server, client, packet, guaranteed);
}

void sm_SendToAllClients(CServerMgr& server, const CPacketReader& packet, bool guaranteed) {
    CountedRing<CServerClient>& clients = server.GetClients();
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
        // The result is ignored, so a client without a connection, or a send that fails, does not
        // keep the others from getting the packet.
        sm_SendToClient(server, *link->item, packet, guaranteed);
    }
}

void sm_SendToAllClients(CServerMgr& server, CPacketWriter& writer, bool guaranteed) {
    CPacketReader packet;
    // Converted once, ahead of the loop, so all clients are sent the same packet.
    packet.FromWriter(writer);
    sm_SendToAllClients(server, packet, guaranteed);
}

void sm_SendGlobalState(CServerMgr& server, CServerClient& client) {
    // The mark goes before the send and whatever the send returns; nothing here sets it again.
    client.flags &= ~kClientFlagGlobalStatePending;
    CPacketWriter writer;
    sm_WriteGlobalState(writer, server.GetGlobalState());
    sm_SendToClient(server, client, writer, true);
}
