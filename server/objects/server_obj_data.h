// The record that ties a server object (an engine object of the server's
// object manager) to its game object and to the server's lists: one per
// object, from the server's pool of these records, linked in the server's
// object list (active objects first) and, when the object has a name, in the
// server's object-name table.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "net/packets/packet_reader.h"
#include "objects/base/qv_object.h"
#include "qv_result.h"

class CGameObject;
class CServerClient;
struct ClassData;
struct HashEntry;
struct ObjectCreateInfo;
struct ObjectIdRecord;
struct ServerInterlink;

inline constexpr std::uint32_t kServerObjDataPerBlock = 64;
inline constexpr std::int32_t kNoReplicationIndex = -1;

// Internal flags of server objects.
inline constexpr std::uint16_t kServerRemoved = 0x0001;  // removed, or queued for removal
inline constexpr std::uint16_t kServerInWorld = 0x0004;
inline constexpr std::uint16_t kServerDeactivated = 0x0018;
inline constexpr std::uint16_t kServerNoCollisionFilter = 0x0020;
inline constexpr std::uint16_t kServerMovesByVelocity = 0x0040;
inline constexpr std::uint16_t kServerAwaitsClient = 0x0080;  // restored, waiting for its client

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
// Undoes sm_CreateServerData: the game object (when the record has one) goes
// back to its class pool, the name leaves the table, the record leaves the
// object list and its pool, and the object's server-data link is cleared.
// Nothing for an object without server data.
void sm_FreeServerData(CQVObject& object);
