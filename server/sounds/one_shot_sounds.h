// Sounds the server does not follow: one record per sound, queued once to
// every client in the world by a link of each client's, written into that
// client's next guaranteed update. The record lives until its last link is
// released. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"
#include "qv_sound_info.h"

class CPacketWriter;
class CServerClient;
class CServerMgr;
struct UsedFile;

inline constexpr std::uint32_t kSoundRecordsPerBlock = 48;
inline constexpr std::uint32_t kSoundRecordLinksPerBlock = 32;

struct SoundRecordLink;

struct OneShotSound {
    QV_ENGINE_HEAP_OPERATORS
    UsedFile* soundFile = nullptr;
    UsedFile* alternateFile = nullptr;
    PlaySoundInfo info;
    CountedRing<SoundRecordLink> links;
};

struct SoundRecordLink {
    QV_ENGINE_HEAP_OPERATORS
    // In the client's queue of sound records.
    RingLink<SoundRecordLink> clientNode{this};
    OneShotSound* record = nullptr;
    // In the record's ring of links.
    RingLink<SoundRecordLink> recordNode{this};
};

// A zeroed record queued to every client in the world, or null when no
// client is there to hear it, or no record can be had. The caller fills the
// info and the files.
OneShotSound* sm_QueueSoundRecord(CServerMgr& server);
// The link leaves its client's queue and its record; the record's last
// link frees the record.
void sm_ReleaseSoundLink(CServerMgr& server, SoundRecordLink& link);
// Every link the client still has queued.
void sm_ReleaseClientSounds(CServerMgr& server, CServerClient& client);
// The record as an item of the client's list in the guaranteed update: a 1
// bit and its fields, or nothing when it is not for this client (no file,
// or a positional sound beyond twice its outer radius). True when written.
bool sm_WriteSoundRecord(CServerMgr& server, const CServerClient& client, const OneShotSound& record,
                         CPacketWriter& writer);
// The client's queue, in order, each written and released, then the list's
// closing 0 bit. False, with nothing written, for an empty queue.
bool sm_WriteQueuedSounds(CServerMgr& server, CServerClient& client, CPacketWriter& writer);
