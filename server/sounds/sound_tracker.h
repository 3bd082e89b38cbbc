// Sounds the server follows: a sound tracker is a replication item (kind 1)
// every client is sent like an object, and it ends once no client plays it
// any more. The server never plays sound itself. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"
#include "objects/base/object_ref.h"
#include "qv_math_vector.h"
#include "server/objects/interlinks.h"

class CServerClient;
class CServerMgr;
struct ObjectIdRecord;
struct PlaySoundInfo;
struct UsedFile;

inline constexpr std::uint32_t kSoundTrackersPerBlock = 16;

// The play flags with a server meaning.
inline constexpr std::uint32_t kSoundPositional = 0x3;
inline constexpr std::uint32_t kSoundLoop = 0x4;
inline constexpr std::uint32_t kSoundAttached = 0x8;
inline constexpr std::uint32_t kSoundGetHandle = 0x10;
inline constexpr std::uint32_t kSoundClientCount = 0x20;
inline constexpr std::uint32_t kSoundVolume = 0x40;
inline constexpr std::uint32_t kSoundPitch = 0x80;
inline constexpr std::uint32_t kSoundAtListener = 0x800;
inline constexpr std::uint32_t kSoundMoving = 0x4000;
inline constexpr std::uint32_t kSoundAlternate = 0x10000;
// Any of these makes a tracker rather than a one-shot record.
inline constexpr std::uint32_t kSoundTracked = kSoundLoop | kSoundAttached | kSoundGetHandle | kSoundClientCount;

// Tracker change bits.
inline constexpr std::uint32_t kTrackerPositionChanged = 0x1;
inline constexpr std::uint32_t kTrackerLoopEnded = 0x2;
inline constexpr std::uint32_t kTrackerKilled = 0x8;
inline constexpr std::uint32_t kTrackerVolumeChanged = 0x10;
// A client's entry flag: it finished the tracker (reported, or removed).
inline constexpr std::uint32_t kTrackerEntryDone = 0x04;
// A tracker entry's flag that the removal record carries.
inline constexpr std::uint32_t kTrackerEntryFinish = 0x02;

inline constexpr float kMinSoundRadius = 1.0f;
inline constexpr float kMaxSoundRadius = 65000.0f;

// Whether clients playing a sound of these flags are counted.
constexpr bool sm_IsCountedSound(std::uint32_t flags) {
    return (flags & (kSoundAttached | kSoundClientCount)) != 0 && (flags & kSoundLoop) == 0;
}

class CSoundTracker {
public:
    QV_ENGINE_HEAP_OPERATORS

    CSoundTracker() = default;
    CSoundTracker(const CSoundTracker&) = delete;
    CSoundTracker& operator=(const CSoundTracker&) = delete;

    // Fills the fields from the info; an attached sound links its parent
    // to the tracker, a listener sound keeps its parent. Then an id, the
    // registration and the first change bits. False (done set) without the
    // parent such a sound needs, or when the id or the link cannot be had;
    // nothing is left registered or linked then.
    bool Init(CServerMgr& server, const PlaySoundInfo& info, double startTime, UsedFile* file, UsedFile* alternate,
              bool isCounted);
    // Counted and no client plays it any more.
    bool IsDone() const { return counted != 0 && playingClients == 0; }
    bool IsAttached() const { return (flags & kSoundAttached) != 0; }
    bool IsPositional() const { return (flags & kSoundPositional) != 0; }
    // The parent an attached or listener sound belongs to, or null.
    CQVObject* GetParent() const;
    std::uint16_t GetId() const;
    // One client fewer plays it (counted sounds, never below 0).
    void DropPlayingClient();

    RingLink<CSoundTracker> link{this};
    ObjectIdRecord* idRecord = nullptr;
    std::uint8_t done = 0;
    std::uint8_t counted = 0;
    UsedFile* soundFile = nullptr;
    UsedFile* alternateFile = nullptr;
    double startTime = 0.0;
    std::uint32_t playingClients = 0;
    std::uint16_t reserved = 0;
    std::uint32_t flags = 0;
    // Attached: the link from the parent object. At the listener: the
    // parent itself, held by a reference that clears when it goes.
    SoundTrackerLinkEnd parentLink;
    CObjectRef listenerParent;
    std::uint8_t priority = 0;
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    float alternateDistance = 0.0f;
    std::uint8_t volume = 0;
    float pitch = 1.0f;
    QVVector position;
    QVVector velocity;
    std::uint16_t soundClass = 0;
    float fadeSeconds = 0.0f;
    std::uint32_t serverInfo = 0;
    float dopplerFactor = 0.0f;
    std::int32_t replicationIndex = -1;
};

// The id-table entry, the table item and the front of the tracker list.
void sm_RegisterTracker(CServerMgr& server, CSoundTracker& tracker);
// The id goes back, the item is removed and the tracker leaves the list.
void sm_UnregisterTracker(CServerMgr& server, CSoundTracker& tracker);
// 1 for a null tracker or one that is no item; else the bits are marked, 0.
std::int32_t sm_MarkTrackerChanged(CServerMgr& server, CSoundTracker* tracker, std::uint32_t bits);
// The client finished the tracker: its entry is marked done and, when the
// client had been sent it, one playing client fewer. A second report, or a
// tracker the client was never sent, changes nothing.
void sm_TrackerDoneForClient(CServerMgr& server, CServerClient& client, CSoundTracker& tracker);

// The frame's passes: before the game's update (attached sounds follow
// their parents; what nobody plays any more is done) and after the
// clients' updates (done trackers nobody plays are freed).
void sm_UpdateSoundTrackers(CServerMgr& server);
void sm_FreeFinishedTrackers(CServerMgr& server);
// The end of a world: every tracker goes, telling of the handles the game
// still held ("DebugLevel" 3).
void sm_FreeAllTrackers(CServerMgr& server);
