// The "find" half of the pooled families' object hooks over the replication
// tables, for the client and server managers to install with their own
// "getId" (an object's id lives in the object's data). The context is the
// table.
#pragma once

#include <cstdint>

class CQVObject;

// The client table's item of the id (context: a CClientObjectIDTable).
CQVObject* msg_FindClientReplicated(void* clientTable, std::uint32_t id);
// The server table's item of the id, only while that item is an object
// (context: a CServerReplicationTable): a sound, a physics body or a free
// column names no object.
CQVObject* msg_FindServerReplicated(void* serverTable, std::uint32_t id);
