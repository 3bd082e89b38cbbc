// Sound trackers: their life on the server and the frame's passes over them.
#include "server/sounds/sound_tracker.h"

#include "core/errors/error_report.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/replication/object_id_code.h"
#include "objects/base/qv_object.h"
#include "qv_sound_info.h"
#include "server/clients/server_client.h"
#include "server/ids/object_ids.h"
#include "server/manager/server_mgr.h"
#include "server/sounds/server_sounds.h"

namespace {

CServerReplicationTable* TableOf(CServerMgr& server) { return server.GetReplicationTable(); }

// Clearing the pointer even when there was no owner lets this run again without harm, and makes
// GetParent return null for an attached tracker.
void BreakParentLink(CSoundTracker& tracker) {
    ServerInterlink* const link = tracker.parentLink.link;
    if (link && link->owner) sm_BreakLink(*link->owner, &tracker.parentLink, false, false);
    tracker.parentLink.link = nullptr;
}

// The tracker leaves everything it is part of and goes back to its pool.
void FreeTracker(CServerMgr& server, CSoundTracker& tracker) {
    BreakParentLink(tracker);
    tracker.listenerParent.Clear();
    // Unregistering must come before the pool takes the object back, because the id table, the
    // replication table and the tracker list all still refer to it.
    sm_UnregisterTracker(server, tracker);
    server.GetSounds().trackerPool.Destroy(&tracker);
}

// The callback may free the tracker it is given, but not the following one, whose link is already
// held. Trackers added during the pass go to the front and are not visited.
template <class Each>
void ForEachTracker(CServerMgr& server, Each&& each) {
    CountedRing<CSoundTracker>& trackers = server.GetSounds().trackers;
    // The next tracker is taken first: the current one may be freed.
    for (RingLink<CSoundTracker>* link = trackers.head.next; link != &trackers.head;) {
        RingLink<CSoundTracker>* const next = link->next;
        each(*link->item);
        link = next;
    }
}

}  // namespace

// Copies the request, ties the tracker to its parent, takes an id and registers last. A failure at
// any step marks the tracker done and undoes the ties made so far, so the caller only has to
// destroy it.
bool CSoundTracker::Init(CServerMgr& server, const PlaySoundInfo& info, double start, UsedFile* file,
                         UsedFile* alternate, bool isCounted) {
    flags = info.flags;
    counted = isCounted ? 1 : 0;
    soundFile = file;
    alternateFile = (flags & kSoundAlternate) ? alternate : nullptr;
    startTime = start;
    playingClients = 0;
    reserved = 0;
    priority = info.priority;
    outerRadius = info.outerRadius;
    innerRadius = info.innerRadius;
    alternateDistance = info.alternateDistance;
    volume = info.volume;
    pitch = info.pitch;
    position = info.position;
    // Velocity counts only for a moving sound; otherwise whatever the game left in the field is
    // dropped.
    velocity = (flags & kSoundMoving) ? info.velocity : QVVector{};
    soundClass = static_cast<std::uint16_t>(info.soundClass);
    serverInfo = info.serverInfo;
    dopplerFactor = info.dopplerFactor;
    CQVObject* const parent = info.parentObject;
    if ((flags & (kSoundAttached | kSoundAtListener)) && !parent) {
        done = 1;
        return false;
    }
    if (flags & kSoundAttached) {
        // An attached positional sound starts at its parent's position, not the one in the
        // request, so the update pass reports no move until the parent really moves.
        if (IsPositional()) position = parent->pos;
        parentLink.trackerFlags = flags;
        parentLink.finished = false;
        if (sm_CreateLink(*parent, &parentLink, kLinkSoundTracker) != QV_OK) {
            done = 1;
            return false;
        }
    } else if (flags & kSoundAtListener) {
        listenerParent.SetObject(parent);
    }
    if (server.AllocateID(&idRecord, kAnyObjectId) != QV_OK) {
        idRecord = nullptr;
        BreakParentLink(*this);
        listenerParent.Clear();
        done = 1;
        return false;
    }
    sm_RegisterTracker(server, *this);
    return true;
}

// Null means either that the sound has no parent or that its parent is gone; callers tell the two
// apart by the flags.
CQVObject* CSoundTracker::GetParent() const {
    if (flags & kSoundAttached) return parentLink.link ? parentLink.link->owner : nullptr;
    if (flags & kSoundAtListener) return listenerParent.GetObject();
    return nullptr;
}

std::uint16_t CSoundTracker::GetId() const { return idRecord ? idRecord->Id() : kNoObjectId; }

void CSoundTracker::DropPlayingClient() {
    // Uncounted sounds ignore the call, and the test for zero keeps the count from wrapping or
    // going negative.
    if (counted && playingClients > 0) --playingClients;
}

void sm_RegisterTracker(CServerMgr& server, CSoundTracker& tracker) {
    if (tracker.idRecord) server.GetObjectIds().SetEntry(tracker.GetId(), kObjectIdSound, &tracker);
    if (CServerReplicationTable* const table = TableOf(server)) {
        const std::uint32_t id = table->AddItem(kReplicationSound, &tracker);
        // An index of -1 means not replicated: later change marks and client reports then do
        // nothing, but the tracker still joins the list and the frame passes.
        tracker.replicationIndex = id == kReplicationBadId ? -1 : static_cast<std::int32_t>(id);
    }
    server.GetSounds().trackers.PushFront(tracker.link);
}

// Each step tests its own state and resets it, so a repeated call does nothing. The index is reset
// even when the replication table no longer exists.
void sm_UnregisterTracker(CServerMgr& server, CSoundTracker& tracker) {
    if (tracker.idRecord) {
        server.GetObjectIds().FreeID(tracker.idRecord);
        tracker.idRecord = nullptr;
    }
    if (tracker.replicationIndex >= 0) {
        if (CServerReplicationTable* const table = TableOf(server)) {
            table->RemoveItem(static_cast<std::uint32_t>(tracker.replicationIndex));
        }
        tracker.replicationIndex = -1;
    }
    if (tracker.link.IsLinked()) server.GetSounds().trackers.Remove(tracker.link);
}

// Returns 0 when the change was marked, and 1 when there is no tracker, no table or no replicated
// entry.
std::int32_t sm_MarkTrackerChanged(CServerMgr& server, CSoundTracker* tracker, std::uint32_t bits) {
    CServerReplicationTable* const table = TableOf(server);
    if (!tracker || tracker->replicationIndex < 0 || !table) return 1;
    table->MarkChanged(static_cast<std::uint32_t>(tracker->replicationIndex), bits);
    return 0;
}

void sm_TrackerDoneForClient(CServerMgr& server, CServerClient& client, CSoundTracker& tracker) {
    CServerReplicationTable* const table = TableOf(server);
    if (!table || tracker.replicationIndex < 0) return;
    const auto id = static_cast<std::uint32_t>(tracker.replicationIndex);
    // A client may only end what it was sent: anything else would let a
    // remote client stop a sound for every other player.
    if (!table->IsEntryLive(client.replicationRow, id)) return;
    // The done flag is kept per client, so a repeated report counts once. With three clients
    // playing, one that reports twice lowers the count to 2, not 1.
    if (table->GetEntryFlags(client.replicationRow, id) & kTrackerEntryDone) return;
    tracker.DropPlayingClient();
    table->SetEntryFlags(client.replicationRow, id, kTrackerEntryDone);
}

// This pass only marks trackers done; sm_FreeFinishedTrackers does the freeing.
void sm_UpdateSoundTrackers(CServerMgr& server) {
    ForEachTracker(server, [&](CSoundTracker& tracker) {
        if (tracker.done) return;
        // Without a handle or a loop, a sound ends as soon as no client is counted as playing it.
        // One with either flag stays even at a count of zero.
        if (!(tracker.flags & (kSoundGetHandle | kSoundLoop)) && tracker.playingClients == 0) {
            tracker.done = 1;
            return;
        }
        if (!tracker.IsAttached()) return;
        const CQVObject* const parent = tracker.GetParent();
        if (!parent) {
            // The game's handle keeps a sound alive: the game must kill it.
            if (!(tracker.flags & kSoundGetHandle)) tracker.done = 1;
            return;
        }
        // The exact comparison keeps a parent at rest from marking a change on every pass.
        if (tracker.IsPositional() && !(parent->pos == tracker.position)) {
            tracker.position = parent->pos;
            sm_MarkTrackerChanged(server, &tracker, kTrackerPositionChanged);
        }
    });
}

void sm_FreeFinishedTrackers(CServerMgr& server) {
    ForEachTracker(server, [&](CSoundTracker& tracker) {
        // Both conditions matter: a killed tracker still counted for two clients stays until both
        // are dropped, and its id stays taken until then.
        if (tracker.done && tracker.playingClients == 0) FreeTracker(server, tracker);
    });
}

// Frees trackers whether or not they are done or still playing. Those with a handle are reported
// by file name first, while the tracker can still be read.
void sm_FreeAllTrackers(CServerMgr& server) {
    ForEachTracker(server, [&](CSoundTracker& tracker) {
        if ((tracker.flags & kSoundGetHandle) && tracker.soundFile && sys_ShouldReport(kReportDetail)) {
            sys_DebugPrint("Unfreed sound file (server) %s", tracker.soundFile->GetName());
        }
        FreeTracker(server, tracker);
    });
}
