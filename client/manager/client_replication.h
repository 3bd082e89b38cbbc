// The replication table's callbacks aimed at the client manager, and the
// client family's object hooks over the same table: an object is named by
// its replication id, and an id finds only an item of the object kind.
#pragma once

#include "net/messages/message_hooks.h"
#include "net/replication/client_id_table.h"

class CClientMgr;

ClientReplicationCallbacks cl_ReplicationCallbacks(CClientMgr& manager);
MessageObjectHooks cl_ObjectHooks(CClientMgr& manager);
