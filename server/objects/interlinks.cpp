/*
 * Makes, finds and removes the records that link server objects to each other and to sound
 * trackers. An object link sits in two rings at once, through ownerNode in its owner's ring and
 * otherNode in the other object's, so both parties can reach the one record. A ring therefore
 * mixes links the object owns with links it is the other party of, and the type and owner of each
 * must be compared. The break functions read what they need from a record, free it, and only then
 * call the game.
 */
#include "server/objects/interlinks.h"

#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"

namespace {

// The test is a plain function pointer, so the callers' lambdas capture nothing and get their
// values through `what`.
ServerInterlink* FirstLink(const CServerObjData& data, bool (*matches)(const ServerInterlink&, const void*),
                           const void* what) {
    // The head is part of the object's server data and stands for no link: the walk ends on it
    // before its item is read, and an empty ring gives null.
    for (const RingLink<ServerInterlink>* node = data.interlinks.next; node != &data.interlinks; node = node->next) {
        if (matches(*node->item, what)) return node->item;
    }
    return nullptr;
}

void FreeLink(ServerInterlink& link) {
    // Both nodes leave their rings before the record goes back to the pool, or a ring would still
    // lead to it. A tracker link never had otherNode in a ring.
    link.ownerNode.Unlink();
    link.otherNode.Unlink();
    if (g_pServerMgr) g_pServerMgr->GetInterlinkPool().Destroy(&link);
}

void TellOwner(CQVObject* owner, CQVObject* other) {
    const CServerObjData* const data = owner ? sm_GetServerData(*owner) : nullptr;
    if (data && data->gameObject) data->gameObject->OnLinkBroken(other);
}

// Carries both values of sm_BreakLink's test through FirstLink's single pointer.
struct BreakTarget {
    const CQVObject* owner;
    const void* other;
};

}  // namespace

bool sm_HasLink(const CQVObject& owner, const void* other, std::uint32_t type) {
    const CServerObjData* const data = sm_GetServerData(owner);
    if (!data) return false;
    for (const RingLink<ServerInterlink>* node = data->interlinks.next; node != &data->interlinks; node = node->next) {
        const ServerInterlink& link = *node->item;
        // The owner is compared because the ring also holds links made by others: with only a link
        // from A to B, asking B for a link to A finds the record but answers false.
        if (link.owner == &owner && link.type == type && link.other == other) return true;
    }
    return false;
}

QVResult sm_CreateLink(CQVObject& owner, void* other, std::uint32_t type) {
    CServerObjData* const ownerData = sm_GetServerData(owner);
    if (!ownerData || !other || !g_pServerMgr) return QV_INVALIDPARAMS;
    if (sm_HasLink(owner, other, type)) return QV_OK;
    if (other == &owner) return QV_ERROR;
    CServerObjData* otherData = nullptr;
    // Nothing but the type tells what `other` points at, so a caller must pass a
    // SoundTrackerLinkEnd for type 2 and an object for the other types.
    if (type != kLinkSoundTracker) {
        otherData = sm_GetServerData(*static_cast<CQVObject*>(other));
        if (!otherData) return QV_INVALIDPARAMS;
    }
    // Every check that can fail comes before the first insertion, so a failed call leaves both
    // rings unchanged.
    ServerInterlink* const link = g_pServerMgr->GetInterlinkPool().Make();
    if (!link) return QV_OUTOFMEMORY;
    link->type = type;
    link->owner = &owner;
    link->other = other;
    ownerData->interlinks.InsertBefore(link->ownerNode);
    if (otherData) {
        otherData->interlinks.InsertBefore(link->otherNode);
    } else {
        static_cast<SoundTrackerLinkEnd*>(other)->link = link;
    }
    return QV_OK;
}

void sm_BreakLink(CQVObject& owner, const void* other, bool all, bool notify) {
    const BreakTarget target{&owner, other};
    const auto matches = [](const ServerInterlink& link, const void* what) {
        const auto& t = *static_cast<const BreakTarget*>(what);
        return link.owner == t.owner && link.other == t.other &&
               (link.type == kLinkObjects || link.type == kLinkSoundTracker);
    };
    // The list is searched again after each link: the game hears of the
    // break once the link is gone and may change links meanwhile.
    while (const CServerObjData* const data = sm_GetServerData(owner)) {
        ServerInterlink* const link = FirstLink(*data, matches, &target);
        if (!link) return;
        if (link->type == kLinkSoundTracker) {
            static_cast<SoundTrackerLinkEnd*>(link->other)->link = nullptr;
            FreeLink(*link);
        } else {
            // Read before FreeLink, as the record may not be used afterwards.
            CQVObject* const otherObject = link->OtherObject();
            FreeLink(*link);
            if (notify) TellOwner(&owner, otherObject);
        }
        if (!all) return;
    }
}

void sm_BreakLinksOfType(CQVObject& object, std::uint32_t type, bool notify) {
    const auto matches = [](const ServerInterlink& link, const void* what) {
        return link.type == *static_cast<const std::uint32_t*>(what);
    };
    while (const CServerObjData* const data = sm_GetServerData(object)) {
        ServerInterlink* const link = FirstLink(*data, matches, &type);
        if (!link) return;
        if (link->type == kLinkSoundTracker) {
            auto* const tracker = static_cast<SoundTrackerLinkEnd*>(link->other);
            // Only this function ends a tracker; sm_BreakLink just detaches it and leaves
            // `finished` alone.
            if (!(tracker->trackerFlags & kTrackerOutlivesObject)) tracker->finished = true;
            tracker->link = nullptr;
            FreeLink(*link);
        } else {
            // The owner may be the object itself or the other party, since the test looks at the
            // type alone. Either way it is the owner's game object that is told.
            CQVObject* const owner = link->owner;
            CQVObject* const other = link->OtherObject();
            FreeLink(*link);
            if (notify) TellOwner(owner, other);
        }
    }
}
