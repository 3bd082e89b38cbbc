// The record that ties a server object (an engine object of the server's
// object manager) to its game object and to the server's lists: one per
// object, from the server's pool of these records, linked in the server's
// object list (active objects first) and, when the object has a name, in the
// server's object-name table.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "net/packets/packet_reader.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "qv_result.h"

class CGameObject;
class CPacketWriter;
class CServerClient;
struct ClassData;
struct HashEntry;
struct ObjectCreateInfo;
struct ObjectIdRecord;
struct ServerInterlink;

inline constexpr std::uint32_t kServerObjDataPerBlock = 64;
inline constexpr std::int32_t kNoReplicationIndex = -1;

// Internal flags of server objects. Three share their bit with the object
// base's, and mean the same there: an object pushes never move is one the
// move code never moves (0x20), the velocity flag is the base's pending
// movement (0x40), and the main world model, the one object the base marks
// 0x100, is never sent to clients.
inline constexpr std::uint16_t kServerRemoved = 0x0001;  // removed, or queued for removal
inline constexpr std::uint16_t kServerInWorld = 0x0004;
inline constexpr std::uint16_t kServerDeactivated = 0x0018;  // either bit
inline constexpr std::uint16_t kServerNoCollisionFilter = kInternalNoPhysics;
inline constexpr std::uint16_t kServerMovesByVelocity = kInternalMovePending;
inline constexpr std::uint16_t kServerAwaitsClient = 0x0080;  // restored, waiting for its client
inline constexpr std::uint16_t kServerNeverReplicated = kInternalMainWorldModel;
inline constexpr std::uint16_t kServerCarriedByParent = 0x0200;
static_assert(kServerNoCollisionFilter == 0x20 && kServerMovesByVelocity == 0x40 && kServerNeverReplicated == 0x100);

struct CServerObjData {
    // The links the object takes part in, as owner or other party.
    RingLink<ServerInterlink> interlinks;
    HashEntry* nameEntry = nullptr;
    // Seconds until the game object's update runs.
    float nextUpdate = 0.0f;
    CServerClient* controllingClient = nullptr;
    // Null until the object's creation completes.
    CGameObject* gameObject = nullptr;
    ClassData* cls = nullptr;
    ObjectIdRecord* idRecord = nullptr;
    // Sent with the object's creation record.
    CPacketReader sfxMessage;
    RingLink<CServerObjData> objectListLink{this};
    CQVObject* engineObject = nullptr;
    std::uint16_t netFlags = 0;
    std::int32_t replicationIndex = kNoReplicationIndex;
};

// The object's server data, or null for an object without one.
inline CServerObjData* sm_GetServerData(const CQVObject& object) {
    return static_cast<CServerObjData*>(object.serverData);
}

// A record for the engine object, linked first in the server's object list
// and, when the create info names the object, into the object-name table.
// QV_OUTOFMEMORY when no record can be had (nothing made then); QV_ERROR
// without a server.
QVResult sm_CreateServerData(const ObjectCreateInfo& info, ClassData* cls, CQVObject& object,
                             CServerObjData** out);
// Undoes sm_CreateServerData: the attached children are no longer carried,
// the game object (when the record has one) goes back to its class pool, the
// name leaves the table, the object's links break (those of type 0 told to
// their owners), the record leaves the object list and its pool, and the
// object's server-data link is cleared. Nothing for an object without
// server data.
void sm_FreeServerData(CQVObject& object);

// Moves the object's deactivation bits (0, 0x08, 0x10 or 0x18) to the state:
// a deactivated object goes to the back of the object list, an active one to
// the front, and its game object hears of it once. Nothing when the bits
// are already so.
void sm_SetActivation(CQVObject& object, std::uint16_t state);
// The bits sent with the object's creation record (shared, not copied).
void sm_SetSFXMessage(CQVObject& object, const CPacketReader& message);
// Appends them to the writer.
void sm_WriteSFXMessage(const CQVObject& object, CPacketWriter& writer);
