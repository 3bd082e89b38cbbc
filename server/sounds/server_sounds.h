// What the server keeps of the sounds it sends: its trackers and the pools
// of trackers, one-shot records and their client links.
#pragma once

#include "core/base/ring_link.h"
#include "core/memory/object_pool.h"
#include "server/sounds/one_shot_sounds.h"
#include "server/sounds/sound_tracker.h"

struct ServerSounds {
    ServerSounds()
        : trackerPool(kSoundTrackersPerBlock), recordPool(kSoundRecordsPerBlock), linkPool(kSoundRecordLinksPerBlock) {}
    ServerSounds(const ServerSounds&) = delete;
    ServerSounds& operator=(const ServerSounds&) = delete;

    CObjectPool<CSoundTracker> trackerPool;
    // Newest first.
    CountedRing<CSoundTracker> trackers;
    CObjectPool<OneShotSound> recordPool;
    CObjectPool<SoundRecordLink> linkPool;
};
