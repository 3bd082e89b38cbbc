/*
 * Runs one sound from start to end: its play time, fade, class factors and the parameters of its
 * driver voice. Init binds a buffer and works out total_ and remaining_, and AdvancePlayTime then
 * counts remaining_ down. The kinds' updates sit between BeginUpdate, which refreshes fade and
 * factors and raises the change flags, and EndUpdate, which clears the flags and starts a voice
 * still waiting. Calls that reach the driver pick whichever voice handle is set. Term gives
 * everything back and blanks the fields; Init runs it first, so an instance can be used again.
 */
#include "sound/instances/sound_instance.h"

#include <cmath>

#include "core/base/rt_rand.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"

namespace {

enum MixerRow : std::uint32_t { kMixVolume = 0, kMixFactor1 = 1, kMixFactor2 = 2, kMixPitch = 3, kMixOcclusion = 4 };

}  // namespace

// A span of 3000 ms at class pitch 1 and pitch 2 gives 1500.
std::uint32_t snd_ToPlayTime(std::uint32_t ms, float classPitch, float pitch) {
    const double scaled = static_cast<double>(ms) * classPitch / pitch;
    // The negated test also catches NaN, which 0 ms at pitch 0 produces.
    if (!(scaled > 0.0)) return 0;
    // Infinity, from a pitch of 0, ends here too; converting a double beyond the range would be
    // undefined.
    if (scaled >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(scaled);
}

std::int32_t snd_TruncClamp(float value, std::int32_t lo, std::int32_t hi) {
    // Written as a negation so that NaN, which fails every comparison, takes this exit instead of
    // reaching the cast.
    if (!(value >= static_cast<float>(lo))) return lo;
    if (value >= static_cast<float>(hi)) return hi;
    return static_cast<std::int32_t>(value);
}

CSoundInstance::CSoundInstance(SoundKind kind) : kind_(kind) {}

// Virtual calls made inside Term resolve to this class here, because the derived part is already
// destroyed.
CSoundInstance::~CSoundInstance() { Term(); }

// Only forgets handles and pointers, without closing or detaching anything, so Term must have
// released them before. The kind survives and bufferLink_ is left alone.
void CSoundInstance::ResetFields() {
    const SoundKind kind = kind_;
    buffer_ = nullptr;
    fileRecord_ = nullptr;
    flags_ = 0;
    serverId_ = kNoServerSoundId;
    priority_ = 0;
    effectivePriority_ = 0.0f;
    volume_ = kDefaultSoundVolume;
    appliedVolume_ = 0;
    pan_ = kCentrePan;
    remaining_ = startOffset_ = voiceHold_ = total_ = lastVoiceTime_ = 0;
    rate_ = kDefaultSoundRate;
    pitch_ = classPitch_ = classVolume_ = classFactor1_ = classFactor2_ = classOcclusion_ = 1.0f;
    soundClass_ = 1;
    fadeStart_ = fadeTarget_ = kDefaultSoundVolume;
    fadeVolume_ = kDefaultSoundVolume;
    fadeElapsed_ = fadeDuration_ = 0.0f;
    pauseCount_ = pausedRemaining_ = 0;
    state_ = 0;
    voice2D_ = nullptr;
    voice3D_ = nullptr;
    stream_ = nullptr;
    refusalCount_ = 0;
    listIndex_ = 0xFFFFFFFFu;
    position_ = orientation_ = ownVelocity_ = QVVector();
    hasOrientation_ = false;
    innerRadius_ = outerRadius_ = 0.0f;
    occlusionOn_ = hasVelocity_ = 0;
    secondaryReverb_ = -1;
    volumeClass_ = 0;
    finishMark_ = 0;
    volumeChanged_ = rateChanged_ = factor1Changed_ = false;
    kind_ = kind;
}

// Starts by undoing the previous use, so without a buffer the instance is left blank. The order
// below matters: class factors and the final pitch must be known before the play times are
// computed.
QVResult CSoundInstance::Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs) {
    Term();
    state_ = 0;
    if (!buffer) return QV_ERROR;
    buffer_ = buffer;
    fileRecord_ = buffer->GetFileRecord();
    flags_ = info.flags;
    priority_ = info.priority;
    soundClass_ = info.soundClass < 1 ? std::int16_t{1} : info.soundClass;
    volumeClass_ = info.volumeClass;
    CSoundMgr* const manager = GetSoundMgr();
    classVolume_ = manager->GetMixerFactor(kMixVolume, soundClass_);
    classPitch_ = manager->GetMixerFactor(kMixPitch, soundClass_);
    // Without these flags the volume of 100 and pitch of 1 set by ResetFields stay in force.
    if (flags_ & PLAYSOUND_CTRL_VOL) volume_ = info.volume;
    if (flags_ & PLAYSOUND_CTRL_PITCH) pitch_ = info.pitch;
    occlusionOn_ = (flags_ & PLAYSOUND_USEOCCLUSION) ? 1 : 0;
    if (flags_ & PLAYSOUND_MOVING) {
        hasVelocity_ = 1;
        ownVelocity_ = info.velocity;
    }

    const float variation = buffer->GetPitchVariation();
    if (variation != 0.0f) {
        const float r = static_cast<float>(rt_rand());
        // A variation of 0.1 scales the pitch by 0.9 when r is 0 and by 1.1 when r is kRtRandMax.
        pitch_ *= 1.0f - variation + r / static_cast<float>(kRtRandMax) * 2.0f * variation;
    }
    // The pitch is a divisor in snd_ToPlayTime, so zero, negative and NaN values are replaced by
    // 1.
    if (!(pitch_ > 0.0f)) pitch_ = 1.0f;

    effectivePriority_ = static_cast<float>(priority_) + 1.0f;
    startOffset_ = startOffsetMs;
    pauseCount_ = 0;
    refusalCount_ = 0;
    voice2D_ = nullptr;
    voice3D_ = nullptr;
    stream_ = nullptr;
    fadeVolume_ = kDefaultSoundVolume;
    fadeStart_ = fadeTarget_ = static_cast<std::int16_t>(volume_);
    fadeDuration_ = fadeElapsed_ = 0.0f;
    // ApplyVolume multiplies volume_ by fadeVolume_ as a percentage. An info volume of 40
    // therefore goes into the fade alone, with volume_ at 100; in both places it would come out as
    // 16.
    if (flags_ & PLAYSOUND_FADE_VOLUME) {
        fadeVolume_ = info.volume;
        volume_ = kDefaultSoundVolume;
    }

    if (IsClientSound()) {
        serverId_ = kNoServerSoundId;
    } else {
        serverId_ = info.handle < kNoServerSoundId ? static_cast<std::uint32_t>(info.handle) : kNoServerSoundId;
        const SoundClientHooks& hooks = snd_GetClientHooks();
        if (serverId_ != kNoServerSoundId && hooks.setSoundId) {
            hooks.setSoundId(static_cast<std::uint16_t>(serverId_), this);
        }
    }
    // The handle is read as the server's id above and overwritten here with the instance's
    // address, so this must stay after that read.
    info.handle = reinterpret_cast<std::uintptr_t>(this);

    if (buffer->AttachInstance(this) != 0) return QV_ERROR;

    total_ = remaining_ = snd_ToPlayTime(buffer->GetDuration(), classPitch_, pitch_);
    if (startOffsetMs > 0) {
        if (total_ >= startOffsetMs) {
            remaining_ = total_ - startOffsetMs;
        } else if (IsLooping() && total_ > 0) {
            // An offset beyond the end wraps around: with a total of 1000 and an offset of 2300,
            // 1300 % 1000 is 300 and 700 remain.
            remaining_ = total_ - (startOffsetMs - total_) % total_;
        } else {
            // Past its end: a sound of no length has nothing to wrap around.
            remaining_ = 0;
            state_ |= kSoundStateDone;
            state_ &= ~kSoundStateVoiceStarted;
        }
    }
    // The next AdvancePlayTime uses this flag up without taking any time off.
    state_ |= kSoundStateStarted;
    secondaryReverb_ = -1;
    return QV_OK;
}

// The steps depend on each other: the server id, the play-once test and the detach all need fields
// that ResetFields wipes, so it comes last.
void CSoundInstance::Term() {
    if (!buffer_ && !HasVoice() && serverId_ == kNoServerSoundId) {
        ResetFields();
        return;
    }
    Finish(true);
    if (!IsClientSound() && serverId_ != kNoServerSoundId) {
        const SoundClientHooks& hooks = snd_GetClientHooks();
        if (hooks.clearSoundId) hooks.clearSoundId(static_cast<std::uint16_t>(serverId_), this);
    }
    if (stream_) {
        if (IQVSoundSys* const driver = GetSoundMgr()->GetDriver()) driver->CloseStream(stream_);
        stream_ = nullptr;
    }
    if (buffer_) {
        CSoundBuffer* const buffer = buffer_;
        buffer->DetachInstance(this);
        // The detach has to come first, or this instance would still count as a player and the
        // sample data would stay loaded.
        if ((flags_ & PLAYSOUND_ONCE) && buffer->Players().IsEmpty()) buffer->FreeSampleData();
    }
    ResetFields();
}

void CSoundInstance::UpdateAudibility(const QVVector& listener) {
    if (flags_ & PLAYSOUND_CLIENTLOCAL) SetPosition(listener, false);
    const float d = (position_ - listener).Mag();
    const float loudness = d > 1.0f ? static_cast<float>(volume_) / d : static_cast<float>(volume_);
    // Volume 100 adds 1 within one unit of distance and 0.1 at ten units. For volumes up to 100,
    // loudness thus orders sounds of equal priority and can at most draw level with the next
    // priority.
    effectivePriority_ = static_cast<float>(priority_) + loudness * 0.01f;
    // With an outer radius of 20 the sound counts as audible up to 30, although Falloff already
    // gives 0 from 20 on.
    if (d <= kAudibleRadiusScale * outerRadius_ && volume_ > 0) {
        state_ |= kSoundStateAudible;
    } else {
        state_ &= ~kSoundStateAudible;
    }
}

void CSoundInstance::Finish(bool force) {
    state_ |= kSoundStateDone;
    remaining_ = 0;
    ReleaseVoice(force);
}

// Pauses nest: the first one saves the remaining time, later ones only raise the count, and the
// Resume that brings it back to 0 restores the time. The voice is given up here and Resume itself
// does not start another.
void CSoundInstance::Pause() {
    if (HasVoice()) ReleaseVoice(true);
    if (pauseCount_ == 0) {
        state_ |= kSoundStatePaused;
        pausedRemaining_ = remaining_;
    }
    ++pauseCount_;
}

QVResult CSoundInstance::Resume() {
    if (!(state_ & kSoundStatePaused) || pauseCount_ == 0) return QV_ERROR;
    if (--pauseCount_ == 0) {
        state_ &= ~kSoundStatePaused;
        remaining_ = pausedRemaining_;
    }
    return QV_OK;
}

void CSoundInstance::SetPosition(const QVVector& position, bool) { position_ = position; }

void CSoundInstance::SetOrientation(const QVVector& orientation) {
    orientation_ = orientation;
    hasOrientation_ = true;
}

// Multiplies all volume factors into a percentage and maps it to 0..127: volume 50 with a fade of
// 100 and the other factors at 1 gives 50 * 127 / 100 = 63. The factor argument scales the second
// level of a 2D or 3D voice and has no effect on a stream.
void CSoundInstance::ApplyVolume(std::uint32_t volume, float factor) {
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    const float g = manager->GlobalVolumeFor(volumeClass_);
    const float e = g * static_cast<float>(volume) * manager->GetClassVolumeFor(volumeClass_) *
                    static_cast<float>(fadeVolume_) * classVolume_ * 0.01f;
    const std::int32_t level = snd_TruncClamp(e, 0, 100) * 127 / 100;
    if (driver) {
        if (voice3D_) {
            driver->Set3DVoiceVolume(voice3D_, level, snd_TruncClamp(static_cast<float>(level) * factor, 0, 127));
        } else if (voice2D_) {
            // A class factor of 0.5 or more leaves the level whole, and 0 halves it.
            const float h = std::fmin(1.0f, std::fmax(0.0f, classFactor1_ + 0.5f));
            driver->Set2DVoiceVolume(voice2D_, snd_TruncClamp(static_cast<float>(level) * h, 0, 127),
                                     snd_TruncClamp(static_cast<float>(level) * factor, 0, 127));
        } else if (stream_) {
            driver->SetStreamVolume(stream_, snd_TruncClamp(static_cast<float>(level) * classFactor1_, 0, 127));
        }
    }
    // Keeps the volume passed in, not the driver level, because the updates compare their next
    // volume with it or pass it in again.
    appliedVolume_ = static_cast<std::uint16_t>(volume > 0xFFFF ? 0xFFFF : volume);
}

// Works on fadeVolume_ only; volume_ stays as the base that the fade scales, so GetVolume does not
// follow.
void CSoundInstance::SetVolume(std::uint32_t volume, float fadeSeconds) {
    const std::int16_t target = static_cast<std::int16_t>(volume > 100 ? 100 : volume);
    if (!(fadeSeconds > 0.0f) || !std::isfinite(fadeSeconds)) {
        fadeVolume_ = static_cast<std::uint16_t>(target);
        fadeStart_ = fadeTarget_ = target;
        fadeDuration_ = fadeElapsed_ = 0.0f;
        volumeChanged_ = true;
        return;
    }
    // A call that repeats the current target must not restart the fade, which would stretch it.
    if (target == fadeTarget_) return;
    // Starting from the present level avoids a jump when one fade replaces another halfway.
    fadeStart_ = static_cast<std::int16_t>(fadeVolume_);
    fadeTarget_ = target;
    fadeElapsed_ = 0.0f;
    fadeDuration_ = fadeSeconds;
}

void CSoundInstance::AdvanceFade(float seconds) {
    if (fadeDuration_ <= 0.0f) return;
    fadeElapsed_ += seconds > 0.0f ? seconds : 0.0f;
    if (fadeElapsed_ >= fadeDuration_) {
        fadeVolume_ = static_cast<std::uint16_t>(fadeTarget_);
        fadeDuration_ = 0.0f;
    } else {
        // Always computed from the start value, so truncation does not add up over frames. From
        // 100 to 40 over 2 s, 0.5 s in, moved is -15 and the volume 85.
        const float moved = static_cast<float>(fadeTarget_ - fadeStart_) * fadeElapsed_ / fadeDuration_;
        fadeVolume_ = static_cast<std::uint16_t>(fadeStart_ + snd_TruncClamp(moved, -100, 100));
    }
    volumeChanged_ = true;
}

void CSoundInstance::GetVolumeState(std::uint8_t* applied, float* fadeElapsed) const {
    if (applied) *applied = static_cast<std::uint8_t>(appliedVolume_ > 0xFF ? 0xFF : appliedVolume_);
    if (fadeElapsed) *fadeElapsed = fadeElapsed_;
}

QVResult CSoundInstance::SetVoiceValue(std::int32_t value) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver) return QV_ERROR;
    if (voice3D_) {
        driver->Set3DVoiceValue(voice3D_, value);
    } else if (voice2D_) {
        driver->Set2DVoiceValue(voice2D_, value);
    } else {
        return QV_ERROR;
    }
    return QV_OK;
}

// The range is 0 to 128 with 64 as centre. A 3D voice takes no pan, so for it the value is just
// stored.
void CSoundInstance::SetPan(std::uint32_t pan) {
    pan_ = static_cast<std::uint16_t>(pan > 128 ? 128 : pan);
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver) return;
    if (voice2D_) {
        driver->Set2DVoicePan(voice2D_, pan_);
    } else if (stream_) {
        driver->SetStreamPan(stream_, pan_);
    }
}

bool CSoundInstance::AdvancePlayTime(std::uint32_t frameMs) {
    if (state_ & kSoundStatePaused) return true;
    if (state_ & kSoundStateStarted) {
        state_ &= ~kSoundStateStarted;
        return true;
    }
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    std::uint32_t t = frameMs;
    if ((state_ & kSoundStateVoiceStarted) && driver) {
        const std::uint32_t now = driver->GetTime();
        // Unsigned subtraction stays right when the driver's clock wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        t = now - lastVoiceTime_;
        lastVoiceTime_ = now;
    }
    if (!buffer_) {
        remaining_ = 0;
        return false;
    }
    const bool loopEnded = (state_ & kSoundStateLoopEnded) != 0;
    const std::uint32_t r = remaining_;
    const std::uint32_t T = total_;
    const std::uint32_t loopStart = snd_ToPlayTime(buffer_->GetLoopStart(), classPitch_, pitch_);
    const std::uint32_t loopEnd = snd_ToPlayTime(buffer_->GetLoopEnd(), classPitch_, pitch_);
    // A loop region of no length plays as if the sound did not loop.
    const bool looping = IsLooping() && !loopEnded && loopEnd > loopStart;
    std::uint32_t next = r;
    // Remaining time may exceed the total. A step that crosses the total stops exactly there: 1200
    // left of 1000 with a step of 300 gives 1000.
    if (r > T && r - T < t) {
        next = T;
    } else if (!looping) {
        next = t >= r ? 0 : r - t;
    } else {
        const std::int64_t span = std::int64_t{loopEnd} - loopStart;
        // The position is T - r, so this asks whether the step reaches the loop end. With T 1000,
        // a loop from 200 to 800, r 300 and t 150, position 700 would move to 850; wrapped is 650
        // % 600 = 50 and the new remaining time 750, which is position 250. Signed 64-bit values
        // are needed because the right side can be negative.
        if (std::int64_t{t} >= std::int64_t{r} + loopEnd - T) {
            const std::int64_t wrapped = (std::int64_t{T} + t - r - loopStart) % span;
            const std::int64_t value = std::int64_t{T} - (wrapped < 0 ? wrapped + span : wrapped) - loopStart;
            next = value < 0 ? 0u : static_cast<std::uint32_t>(value);
        } else {
            next = r - t;
        }
    }
    // At a refusal count of exactly 1 the step is dropped and the remaining time stands still.
    if (refusalCount_ != 1) remaining_ = next;

    if (remaining_ > 0 || (IsLooping() && !loopEnded)) return true;
    // The computed time has run out, but a started voice may lag behind it, so the driver's status
    // has the last word.
    if (!(state_ & kSoundStateVoiceStarted) || !driver) return false;
    std::uint32_t status = kQVSoundStatusNone;
    if (voice2D_) {
        status = driver->Get2DVoiceStatus(voice2D_);
    } else if (voice3D_) {
        status = driver->Get3DVoiceStatus(voice3D_);
    } else if (stream_) {
        status = driver->GetStreamStatus(stream_);
    }
    return status == kQVSoundStatusPlaying;
}

// Raises change flags but does not lower them; EndUpdate does that once the voice has been brought
// up to date.
void CSoundInstance::RefreshClassFactors(bool readFactors12, bool readOcclusion) {
    CSoundMgr* const manager = GetSoundMgr();
    const float volume = manager->GetMixerFactor(kMixVolume, soundClass_);
    const float pitch = manager->GetMixerFactor(kMixPitch, soundClass_);
    if (volume != classVolume_) volumeChanged_ = true;
    if (pitch != classPitch_) rateChanged_ = true;
    classVolume_ = volume;
    classPitch_ = pitch;
    if (readFactors12) {
        const float factor1 = manager->GetMixerFactor(kMixFactor1, soundClass_);
        const float factor2 = manager->GetMixerFactor(kMixFactor2, soundClass_);
        if (factor1 != classFactor1_) factor1Changed_ = true;
        // This factor is handed to ApplyVolume by the 3D voice updates, so a change has to count
        // as a volume change.
        if (factor2 != classFactor2_) volumeChanged_ = true;
        classFactor1_ = factor1;
        classFactor2_ = factor2;
    }
    if (readOcclusion) {
        const float occlusion = manager->GetMixerFactor(kMixOcclusion, soundClass_);
        if (occlusion != classOcclusion_) volumeChanged_ = true;
        classOcclusion_ = occlusion;
    }
}

// Factors and fade go first because they raise the flags tested in the return. Between ticks an
// update thus goes through only for a change or for a voice that still needs its setup before
// starting.
bool CSoundInstance::BeginUpdate(std::uint32_t frameMs, bool readFactors12, bool readOcclusion) {
    RefreshClassFactors(readFactors12, readOcclusion);
    AdvanceFade(static_cast<float>(frameMs) * 0.001f);
    return GetSoundMgr()->IsTick() || !(state_ & kSoundStateVoiceStarted) || volumeChanged_ || rateChanged_ ||
           factor1Changed_;
}

// Must close both the full and the early path of an update. The voice starts only after the kind
// has applied its volume and position.
QVResult CSoundInstance::EndUpdate() {
    volumeChanged_ = rateChanged_ = factor1Changed_ = false;
    if (!(state_ & kSoundStateVoiceStarted)) return StartVoice();
    return QV_OK;
}

float CSoundInstance::Falloff(float distance) const {
    // Equal radii would divide by zero below, so the falloff becomes a step at the outer radius.
    if (!(innerRadius_ < outerRadius_)) return distance <= outerRadius_ ? 1.0f : 0.0f;
    if (distance <= innerRadius_) return 1.0f;
    if (!(distance < outerRadius_)) return 0.0f;
    // With radii 10 and 30, a distance of 15 gives 0.75.
    return 1.0f - (distance - innerRadius_) / (outerRadius_ - innerRadius_);
}

std::uint32_t CSoundInstance::RateFor(const CSoundBuffer& buffer) const {
    const CSoundBuffer& source = buffer.GetCompanion() ? *buffer.GetCompanion() : buffer;
    const double rate = static_cast<double>(pitch_) * classPitch_ * source.GetFormat().samplesPerSec + 0.5;
    if (!(rate > 0.0)) return 0;
    // The cap is the largest signed 32-bit value, since ApplyRate casts the result to
    // std::int32_t.
    return rate >= 2147483647.0 ? 2147483647u : static_cast<std::uint32_t>(rate);
}

void CSoundInstance::ApplyRate() {
    if (!buffer_) return;
    rate_ = RateFor(*buffer_);
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver) return;
    const auto rate = static_cast<std::int32_t>(rate_);
    if (voice2D_) {
        driver->Set2DVoiceRate(voice2D_, rate);
    } else if (voice3D_) {
        driver->Set3DVoiceRate(voice3D_, rate);
    } else if (stream_) {
        driver->ChangeStreamRate(stream_, rate);
    }
}
