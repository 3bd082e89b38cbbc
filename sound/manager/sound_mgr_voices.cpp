// Handing the driver's voices to the playing sounds in priority order, and
// taking one from a less important sound when none is free.
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// A sound that got or lost a voice keeps it, or stays without, this long
// before it may take one from another.
constexpr std::uint32_t kVoiceHoldMs = 1000;

bool NeedsVoice(const CSoundInstance& instance) {
    return !instance.IsDone() && (instance.GetState() & kSoundStateAudible) && !instance.HasVoice() &&
           instance.GetBuffer() && instance.GetRemaining() <= instance.GetTotal();
}

}  // namespace

bool CSoundMgr::Wants3DVoice(const CSoundInstance& instance) const {
    return (Has3DVoices() && instance.GetKind() == kSoundKind3D) ||
           (eax_ && (instance.GetFlags() & PLAYSOUND_REVERB));
}

void CSoundMgr::AllocateVoices() {
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance& instance = *playing_[i];
        if (!NeedsVoice(instance) || !instance.GetBuffer()->CanTakeVoice(instance)) continue;
        if (instance.GetBuffer()->IsStreamed()) {
            instance.StartStream();
            continue;
        }
        QVResult started = QV_ERROR;
        if (cv::SoundUseHWChannels && Wants3DVoice(instance)) {
            started = instance.Start3DVoice();
            if (started == QV_OK) instance.SetVoiceHold(kVoiceHoldMs);
        } else {
            started = instance.Start2DVoice();
        }
        if (started != QV_OK && instance.GetVoiceHold() == 0) StealVoice(i);
    }
}

void CSoundMgr::StealVoice(std::uint32_t index) {
    CSoundInstance& thief = *playing_[index];
    const bool want3D = Wants3DVoice(thief);
    for (std::uint32_t j = playingCount_; j-- > index + 1;) {
        CSoundInstance& victim = *playing_[j];
        if (!want3D) {
            if (!victim.GetVoice2D()) continue;
            victim.ReleaseVoice(true);
            thief.Start2DVoice();
            return;
        }
        if (!victim.GetVoice3D() || victim.GetKind() == kSoundKindLocal || !victim.GetBuffer() ||
            victim.GetBuffer()->IsStreamed() || !(victim.GetEffectivePriority() < thief.GetEffectivePriority())) {
            continue;
        }
        victim.ReleaseVoice(true);
        thief.Start3DVoice();
        thief.SetVoiceHold(kVoiceHoldMs);
        victim.SetVoiceHold(kVoiceHoldMs);
        return;
    }
}
