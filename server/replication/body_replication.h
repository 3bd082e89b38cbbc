// The records of physics bodies (kind 2 of the replication table).
#pragma once

#include <cstdint>

class CPacketWriter;
class CPhysicsRigidBody;
class CServerMgr;

// The owner as an object reference, the node index behind a bit when the
// owner is a model and the index is not 0, then the body's state for the
// entry's pending bits.
void sm_WritePhysicsBodyCreation(CServerMgr& server, std::uint32_t row, std::uint32_t id, CPacketWriter& writer);
void sm_WritePhysicsBodyState(const CPhysicsRigidBody& body, std::uint32_t changes, CPacketWriter& writer);
// True holds the body back for the row: its owner is not an item yet, or
// the client has not been sent it.
bool sm_IsBodyOwnerPending(const CServerMgr& server, std::uint32_t row, std::uint32_t id);
