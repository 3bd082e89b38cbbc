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
    voicedSounds_.Take(playing_, playingCount_);
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance& instance = *playing_[i];
        if (!NeedsVoice(instance) || !voicedSounds_.CanTakeVoice(instance)) continue;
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
    CSoundInstance* const victim = voicedSounds_.FindVictim(index, want3D, thief.GetEffectivePriority());
    if (!victim) return;
    victim->ReleaseVoice(true);
    if (!want3D) {
        thief.Start2DVoice();
        return;
    }
    thief.Start3DVoice();
    thief.SetVoiceHold(kVoiceHoldMs);
    victim->SetVoiceHold(kVoiceHoldMs);
}
