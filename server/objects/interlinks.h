// Links between server objects, and from an object to a server sound
// tracker: each link is one record on the server's pool, kept in the ring
// of every party that is an object (headed by the object's server data).
//   - type 0 joins two objects for the game;
//   - type 1 says the other party touches a contact object, its owner
//     (flags 0x800), which carries it every frame;
//   - type 2 joins an object to a sound tracker, which keeps a pointer back
//     to the link and no ring of its own.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "qv_result.h"

class CQVObject;

enum ServerLinkType : std::uint32_t {
    kLinkObjects = 0,
    kLinkContact = 1,
    kLinkSoundTracker = 2,
};

inline constexpr std::uint32_t kInterlinksPerBlock = 32;
// A tracker with this flag outlives the object it is linked to.
inline constexpr std::uint32_t kTrackerOutlivesObject = 0x10;

// What a sound tracker keeps of its link.
struct SoundTrackerLinkEnd {
    struct ServerInterlink* link = nullptr;
    std::uint32_t trackerFlags = 0;
    // Set when the object went and the tracker should end.
    bool finished = false;
};

struct ServerInterlink {
    std::uint32_t type = kLinkObjects;
    CQVObject* owner = nullptr;
    // An object for types 0 and 1, a SoundTrackerLinkEnd for type 2.
    void* other = nullptr;
    RingLink<ServerInterlink> ownerNode{this};
    RingLink<ServerInterlink> otherNode{this};

    CQVObject* OtherObject() const { return type == kLinkSoundTracker ? nullptr : static_cast<CQVObject*>(other); }
};

// A link of the type from the owner to the other party: QV_OK when made or
// already there, QV_ERROR (1) for a link of an object to itself.
// QV_INVALIDPARAMS when a party that must be a server object is not one,
// QV_OUTOFMEMORY when no record can be had.
QVResult sm_CreateLink(CQVObject& owner, void* other, std::uint32_t type);
// Removes the owner's links of type 0 or 2 to the other party: the first
// one, or all. With notify the owner's game object hears of each broken
// object link.
void sm_BreakLink(CQVObject& owner, const void* other, bool all, bool notify);
// Removes every link of the type the object takes part in, as owner or
// other party. A tracker's link marks the tracker finished (unless it
// outlives the object); with notify each broken object link is told to its
// owner's game object.
void sm_BreakLinksOfType(CQVObject& object, std::uint32_t type, bool notify);
// Whether the owner has a link of the type to the other party.
bool sm_HasLink(const CQVObject& owner, const void* other, std::uint32_t type);
