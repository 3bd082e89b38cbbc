/*
 * Applies a tracker's change or removal to the sound it started. Both entry points first pass the
 * item through PlayingServerSound, which searches the playing list by address, and act only on
 * what it returns.
 */
#include "sound/server_sounds/tracker_sounds.h"

#include <cmath>

#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"

namespace {

// The item as a playing server sound, or null.
CSoundInstance* PlayingServerSound(void* item) {
    if (!item) return nullptr;
    CSoundMgr* const manager = GetSoundMgr();
    for (std::uint32_t i = 0; i < manager->GetPlayingCount(); ++i) {
        CSoundInstance* const instance = manager->GetPlaying(i);
        // The address is matched before the instance is read, so a stale item is never
        // dereferenced; a client sound at that address is refused.
        if (instance == item) return instance->IsClientSound() ? nullptr : instance;
    }
    return nullptr;
}

}  // namespace

bool snd_ApplyTrackerChange(void* item, const SoundTrackerChange& change) {
    CSoundInstance* const instance = PlayingServerSound(item);
    if (!instance) return true;
    const QVVector& p = change.position;
    // One NaN or infinite coordinate drops the whole position, while loop and volume changes still
    // apply.
    if (change.hasPosition && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
        instance->SetPosition(p, false);
    }
    if (change.loopChange) {
        if (change.endLoop) {
            instance->EndLoop();
        } else {
            instance->MarkForFinish();
        }
    }
    if (change.hasVolume) instance->SetVolume(change.volume, change.fadeSeconds);
    return true;
}

bool snd_RemoveTrackerSound(void* item, bool letFinish) {
    CSoundInstance* const instance = PlayingServerSound(item);
    if (!instance) return true;
    if (!letFinish) {
        GetSoundMgr()->RemoveInstance(instance);
        return true;
    }
    const bool loopEnded = (instance->GetState() & kSoundStateLoopEnded) != 0;
    // A loop already ended skips both calls and the sound plays out; if EndLoop fails, the sound
    // is removed instead.
    if (!loopEnded && instance->EndLoop() != QV_OK) GetSoundMgr()->RemoveInstance(instance);
    return true;
}
