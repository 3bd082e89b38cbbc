// Which server objects are replication items and what of them reaches each
// client: the change bits, the per-client filter and the object's creation
// and change records (kind 0 of the replication table).
#pragma once

#include <cstdint>

class CModelInstance;
class CPacketWriter;
class CQVObject;
class CServerMgr;

// The object is an item of the table exactly while this holds.
bool sm_IsReplicated(const CQVObject& object);

// The bits worth writing, out of the entry's pending bits, for a local or
// remote client.
std::uint32_t sm_FilterObjectBits(bool localClient, const CQVObject& object, std::uint32_t pending);

// The change record of the filtered bits, then the entries of the attached
// children for the same row. Returns the pending marks that stay.
std::uint32_t sm_WriteObjectChange(CServerMgr& server, std::uint32_t row, CQVObject& object, std::uint32_t pending,
                                   CPacketWriter& writer);
// What a new client first hears of the object.
std::uint32_t sm_InitialObjectBits(const CQVObject& object);
// The creation record: type byte, id, special-effect message, the type's
// world-model or model data, then the change record of the initial bits.
// Returns what that record keeps pending.
std::uint32_t sm_WriteObjectCreation(CServerMgr& server, std::uint32_t row, CQVObject& object,
                                     CPacketWriter& writer);

// The model file, the child models and the material files by file id.
void sm_WriteModelFiles(const CQVObject& object, CPacketWriter& writer);
// The animation section of the guaranteed and the unguaranteed records.
void sm_WriteAnimTrackers(const CModelInstance& model, CPacketWriter& writer);

// Installs the server's callbacks of the three item kinds.
void sm_InstallReplicationCallbacks(CServerMgr& server);
