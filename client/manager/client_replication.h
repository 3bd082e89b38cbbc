// The replication table's callbacks aimed at the client manager.
#pragma once

#include "net/replication/client_id_table.h"

class CClientMgr;

ClientReplicationCallbacks cl_ReplicationCallbacks(CClientMgr& manager);
