// The client packets of a frame: each one is handed, by its 8-bit message
// id, to the server's handler of that id with the client of its
// connection. Ids without a handler are ignored.
#pragma once

#include <cstdint>

class CNetConn;
class CPacketReader;
class CServerClient;
class CServerMgr;

// Takes packets from the server's net manager until none is left; the
// first handler that answers non-zero ends the pass with its answer. 0
// when every packet was handled.
std::int32_t sm_ProcessIncomingPackets(CServerMgr& server);
// The packet's handler with a reader over the rest of the packet; 0 for an
// id without one.
std::int32_t sm_DispatchMessage(CServerMgr& server, CServerClient* client, const CPacketReader& packet);
// The client record of the connection, or null.
CServerClient* sm_FindClientByConnection(CServerMgr& server, const CNetConn* connection);
