/*
 * Holds the one process-wide sink pointer, null until installed; it is not owned.
 */
#include "world/physics/physics_replication.h"

namespace {
IPhysicsReplicationSink* g_replicationSink = nullptr;
}

void phys_SetReplicationSink(IPhysicsReplicationSink* sink) { g_replicationSink = sink; }
IPhysicsReplicationSink* phys_GetReplicationSink() { return g_replicationSink; }
