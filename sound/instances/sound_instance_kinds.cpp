/*
 * Gives the local, ambient and 3D sounds their setup and per-frame update. Each Init runs the base
 * version first, because that one blanks the fields, and then sets position and radii. Each Update
 * fails without a voice, asks BeginUpdate whether there is work, sends the driver what changed and
 * leaves through EndUpdate. Local sounds ignore distance, ambient ones turn it into volume alone,
 * and 3D ones add direction, velocity and occlusion.
 */
#include "sound/instances/sound_instance_kinds.h"

#include <cmath>

#include "qv_client_shell.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

namespace {

// Moves a 3D voice only when it moved enough to be heard.
void Place3DVoice(IQVSoundSys& driver, HQVSound3D voice, const QVVector& at) {
    QVVector current;
    driver.GetPosition(voice, &current.x, &current.y, &current.z);
    // The limit is a squared distance, so 0.5 means about 0.71 units. Comparing with the position
    // the driver holds lets small moves add up until they pass it.
    if (VectorDistSqr(current, at) > kVoiceMoveThresholdSqr) driver.SetPosition(voice, at.x, at.y, at.z);
}

std::uint32_t ScaledVolume(float falloff, float volume) {
    // Truncates: a falloff of 0.75 at volume 90 gives 67.
    return static_cast<std::uint32_t>(snd_TruncClamp(falloff * volume, 0, 100));
}

}  // namespace

// --- local -------------------------------------------------------------------

QVResult CLocalSoundInstance::Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) {
    if (CSoundInstance::Init(buffer, info, startOffsetMs) != QV_OK) return QV_ERROR;
    // Set at once, so the sound counts as audible before the first UpdateAudibility.
    state_ |= kSoundStateAudible;
    SetPosition(GetSoundMgr()->GetListenerPosition(), true);
    innerRadius_ = kLocalInnerRadius;
    outerRadius_ = kLocalOuterRadius;
    return QV_OK;
}

// Distance plays no part, and the effective priority keeps the value from Init, the priority plus
// 1.
void CLocalSoundInstance::UpdateAudibility(const QVVector&) {
    if (volume_ > 0) {
        state_ |= kSoundStateAudible;
    } else {
        state_ &= ~kSoundStateAudible;
    }
}

QVVector CLocalSoundInstance::GetRelativePosition() const {
    return GetSoundMgr()->GetListenerForward() * kLocalVoiceDistance;
}

QVResult CLocalSoundInstance::Update(std::uint32_t frameMs) {
    if (!HasVoice()) return QV_ERROR;
    if (!BeginUpdate(frameMs, true, false)) return EndUpdate();
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (voice2D_) {
        if (rateChanged_) ApplyRate();
        // With no falloff to compute, the last applied volume is sent again under the new factors.
        // Factor 1 is part of a 2D voice's level, so its change needs this call as well.
        if (volumeChanged_ || factor1Changed_) ApplyVolume(appliedVolume_, 1.0f);
    } else if (voice3D_ && driver) {
        QVVector forward;
        QVVector up;
        driver->GetOrientation(GetSoundMgr()->GetListenerHandle(), &forward.x, &forward.y, &forward.z, &up.x, &up.y,
                               &up.z);
        Place3DVoice(*driver, voice3D_, forward * kLocalVoiceDistance);
        if (rateChanged_) ApplyRate();
        // On a 3D voice factor 1 sets the effects level instead: 0.5 becomes 63.
        if (factor1Changed_) driver->Set3DVoiceEffectsLevel(voice3D_, snd_TruncClamp(classFactor1_ * 127.0f, 0, 127));
        if (volumeChanged_) ApplyVolume(appliedVolume_, classFactor2_);
    } else if (stream_ && rateChanged_) {
        ApplyRate();
    }
    return EndUpdate();
}

// --- ambient -----------------------------------------------------------------

QVResult CAmbientSoundInstance::Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) {
    if (CSoundInstance::Init(buffer, info, startOffsetMs) != QV_OK) return QV_ERROR;
    SetPosition(info.position, true);
    innerRadius_ = info.innerRadius;
    // The pad keeps the outer radius above the inner when the info gives both the same, such as 20
    // and 20, so Falloff can use its slope.
    outerRadius_ = info.outerRadius + kOuterRadiusPad;
    // Overrides what the base Init took from the flags: ambient sounds are not occluded.
    occlusionOn_ = 0;
    return QV_OK;
}

// Keeps the distance but drops the direction, so the voice sits straight ahead however the
// listener turns.
QVVector CAmbientSoundInstance::GetRelativePosition() const {
    const CSoundMgr* const manager = GetSoundMgr();
    return manager->GetListenerForward() * (position_ - manager->GetListenerPosition()).Mag();
}

QVResult CAmbientSoundInstance::Update(std::uint32_t frameMs) {
    if (!HasVoice()) return QV_ERROR;
    if (!BeginUpdate(frameMs, false, false)) return EndUpdate();
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    const float d = (manager->GetListenerPosition() - position_).Mag();
    const std::uint32_t v = ScaledVolume(Falloff(d), volume_);
    if (voice3D_ && driver) Place3DVoice(*driver, voice3D_, manager->GetListenerForward() * d);
    // Fade and class changes can leave v as it was, so the flag has to be tested beside the
    // comparison.
    if (v != appliedVolume_ || volumeChanged_) ApplyVolume(v, 1.0f);
    if (rateChanged_) ApplyRate();
    return EndUpdate();
}

// --- 3D ------------------------------------------------------------------------

QVResult C3DSoundInstance::Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) {
    if (CSoundInstance::Init(buffer, info, startOffsetMs) != QV_OK) return QV_ERROR;
    SetPosition(info.position, true);
    innerRadius_ = info.innerRadius;
    outerRadius_ = info.outerRadius + kOuterRadiusPad;
    dopplerFactor_ = info.dopplerFactor;
    occlusion_ = obstruction_ = 0.0f;
    SetOcclusionPair(0.0f, 0.0f);
    return QV_OK;
}

// A teleport also moves the previous position, so that the jump is not measured as speed by the
// next Update and heard as Doppler.
void C3DSoundInstance::SetPosition(const QVVector& position, bool teleport) {
    position_ = position;
    if (teleport) {
        previousPosition_ = position;
        velocity_ = QVVector();
    }
}

QVVector C3DSoundInstance::GetRelativePosition() const { return position_ - GetSoundMgr()->GetListenerPosition(); }

QVResult C3DSoundInstance::SetObstruction(float obstruction) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver || !voice3D_) return QV_ERROR;
    driver->Set3DVoiceObstruction(voice3D_, obstruction);
    return QV_OK;
}

QVResult C3DSoundInstance::GetObstruction(float* obstruction) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver || !voice3D_ || !obstruction) return QV_ERROR;
    *obstruction = driver->Get3DVoiceObstruction(voice3D_);
    return QV_OK;
}

// Does nothing without a 3D voice, so callers need no check of their own.
void C3DSoundInstance::SetOcclusionPair(float occlusion, float obstruction) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (driver && voice3D_) driver->Set3DVoiceOcclusion(voice3D_, occlusion, obstruction);
}

void C3DSoundInstance::SetExclusionPair(float first, float second) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (driver && voice3D_) driver->Set3DVoiceExclusion(voice3D_, first, second);
}

QVResult C3DSoundInstance::Update(std::uint32_t frameMs) {
    if (!HasVoice()) return QV_ERROR;
    // The sound's own motion goes on every frame, tick or not.
    const SoundClientHooks& hooks = snd_GetClientHooks();
    const float seconds = hooks.frameSeconds ? hooks.frameSeconds() : 0.0f;
    // Three units in 0.05 s give a speed of 60. A frame of zero length keeps the former velocity
    // instead of dividing by zero.
    if (seconds > 0.0f) velocity_ = (position_ - previousPosition_) * (1.0f / seconds);
    previousPosition_ = position_;
    // A velocity given at Init replaces the measured one and moves the sound; an infinite frame
    // time would ruin the position for good.
    if (hasVelocity_ && std::isfinite(seconds)) {
        position_ += ownVelocity_ * seconds;
        velocity_ = ownVelocity_;
    }
    if (!BeginUpdate(frameMs, true, true)) return EndUpdate();

    const QVVector toListener = GetSoundMgr()->GetListenerPosition() - position_;
    const float d = toListener.Mag();
    const float f = Falloff(d);
    if (voice3D_) {
        Update3D(f, d);
    } else {
        QVVector n = toListener;
        // With the listener exactly at the sound, n stays zero, which Update2D turns into no rear
        // loss and a centred pan.
        if (d > 0.0f) n = n * (1.0f / d);
        Update2D(f, n);
    }
    return EndUpdate();
}

void C3DSoundInstance::Update2D(float falloff, const QVVector& n) {
    const CSoundMgr* const manager = GetSoundMgr();
    const float ahead = n.Dot(manager->GetListenerForward());
    // n points from the sound to the listener, so a positive value means the sound lies behind.
    // Directly behind, the share is 0.75 and a volume of 80 drops to 60.
    const float rear = ahead < 0.0f ? 1.0f : 1.0f - kRearAttenuation * ahead;
    std::int32_t v = snd_TruncClamp(falloff * rear * static_cast<float>(volume_), 0, 100);
    if (occlusionOn_ && v > 0) {
        TestOcclusion(&occlusion_, &obstruction_);
        const float o = occlusion_ * classOcclusion_;
        // Occlusion is added to the volume, not multiplied, and only a negative value counts: 60
        // with -20 gives 40.
        if (o < 0.0f) v = snd_TruncClamp(static_cast<float>(v) + o, 0, 100);
    }
    if (static_cast<std::uint32_t>(v) != appliedVolume_ || volumeChanged_) ApplyVolume(static_cast<std::uint32_t>(v), 1.0f);
    if (rateChanged_) ApplyRate();
    // A sound fully to the right has a dot product of -1 and gets pan 128; fully left gives 0, and
    // straight ahead 64.
    const auto pan = static_cast<std::uint32_t>(snd_TruncClamp((1.0f - n.Dot(manager->GetListenerRight())) * 64.0f, 0, 128));
    if (pan != pan_) SetPan(pan);
}

void C3DSoundInstance::Update3D(float falloff, float distance) {
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    if (!driver) return;
    // The voice lives in coordinates relative to the listener, so it has to be checked when either
    // of them moves.
    Place3DVoice(*driver, voice3D_, position_ - manager->GetListenerPosition());
    const float distanceFactor = manager->GetDistanceFactor();
    QVVector heard;
    driver->GetVelocity(voice3D_, &heard.x, &heard.y, &heard.z);
    if (VectorDistSqr(heard, velocity_ * distanceFactor) > kVoiceMoveThresholdSqr) {
        const QVVector doppler = velocity_ * (distanceFactor * dopplerFactor_);
        driver->SetVelocity(voice3D_, doppler.x, doppler.y, doppler.z);
    }
    const std::uint32_t v = ScaledVolume(falloff, volume_);
    if (rateChanged_) ApplyRate();
    if (v != appliedVolume_ || volumeChanged_) {
        ApplyVolume(v, classFactor2_);
        if (v > 0) {
            // Grows with distance and is cut off at -100: an absorption of -5 with distance factor
            // 1 at 200 units gives -10.
            const float level = manager->GetAirAbsorptionHF() * 0.01f * distanceFactor * distance;
            driver->Set3DVoiceAirAbsorption(voice3D_, level < -100.0f ? -100.0f : level);
        }
        driver->Set3DVoiceEffectsLevel(voice3D_, snd_TruncClamp(classFactor1_ * 127.0f, 0, 127));
    } else if (factor1Changed_) {
        driver->Set3DVoiceEffectsLevel(voice3D_, snd_TruncClamp(classFactor1_ * 127.0f, 0, 127));
    }
    // Runs on every full update, even at unchanged volume, because occlusion can change while the
    // distance does not.
    ApplyOcclusion3D(v);
}

void C3DSoundInstance::ApplyOcclusion3D(std::uint32_t volume) {
    // Clears the pair so that values from an earlier update do not linger on the voice, and spares
    // a silent sound the test.
    if (!occlusionOn_ || volume == 0) {
        SetOcclusionPair(0.0f, 0.0f);
        return;
    }
    TestOcclusion(&occlusion_, &obstruction_);
    CSoundMgr* const manager = GetSoundMgr();
    // A negative slot means not routed yet. The lookup repeats on later updates until it finds a
    // slot, which then stays until the fields are reset, even if the sound moves elsewhere.
    if (manager->AreSecondaryReverbsActive() && secondaryReverb_ < 0 && g_pGameShell) {
        char name[kSoundFilterNameChars] = {};
        if (g_pGameShell->GetSoundFilterName(position_, name)) {
            // Ends the string whatever the shell wrote, before it is used as a lookup key.
            name[kSoundFilterNameChars - 1] = '\0';
            std::int32_t slot = -1;
            if (manager->GetFilterSlot(name, &slot) == QV_OK && slot >= 0) {
                secondaryReverb_ = slot;
                if (IQVSoundSys* const driver = manager->GetDriver()) driver->RouteToSecondaryReverb(voice3D_, slot, 0);
            }
        }
    }
    // The class factor weakens or strengthens occlusion alone; obstruction goes through unscaled.
    SetOcclusionPair(occlusion_ * classOcclusion_, obstruction_);
}
