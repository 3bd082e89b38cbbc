/*
 * Drains the net manager's packets and routes each one by connection and message id. The pump
 * finds the client of the packet's connection, then the dispatcher reads the id and calls the
 * handler from the server's table. A handler gets a null client when the connection has no record,
 * so it must test for that.
 */
#include "server/clients/client_dispatch.h"

#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "server/manager/server_mgr.h"

std::int32_t sm_ProcessIncomingPackets(CServerMgr& server) {
    CPacketReader packet;
    CNetConn* connection = nullptr;
    while (server.GetNetMgr().GetPacket(&packet, &connection)) {
        const std::int32_t result = sm_DispatchMessage(server, sm_FindClientByConnection(server, connection), packet);
        if (result != 0) return result;
    }
    return 0;
}

std::int32_t sm_DispatchMessage(CServerMgr& server, CServerClient* client, const CPacketReader& packet) {
    // The id is read through a copy, so the caller's packet keeps its own read position.
    CPacketReader reader(packet);
    reader.SetPosition(0);
    const auto id = static_cast<std::uint8_t>(reader.ReadBits(kMessageIdBits));
    const ClientMessageHandler handler = server.GetMessageHandler(id);
    if (!handler) return 0;
    CPacketReader message;
    // Cut to the packet's end.
    message.InitSubRange(packet, kMessageIdBits, packet.GetLength());
    message.SetPosition(0);
    return handler(server, message, client);
}

CServerClient* sm_FindClientByConnection(CServerMgr& server, const CNetConn* connection) {
    if (!connection) return nullptr;
    CountedRing<CServerClient>& clients = server.GetClients();
    // The ring's head is a sentinel without a client; coming back to it ends the walk.
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
        if (link->item->connection == connection) return link->item;
    }
    return nullptr;
}
