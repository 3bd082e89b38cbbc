// The sound manager's frame: the listener, the mixer, and every 100 ms the
// pass over the playing sounds.
#include <algorithm>
#include <cmath>

#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/manager/sound_priority.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// The shortest time between ticks. IsAfter is strict, so 100 ms after a tick is still too early
// and 101 ms is enough.
constexpr std::uint32_t kTickMs = 100;
// Thresholds are compared with squared distances, which saves the root: 0.001 is a difference of
// about 0.032 between direction vectors, and 0.5 for velocity is about 0.71.
constexpr float kOrientationThresholdSqr = 0.001f;
constexpr float kVelocityThresholdSqr = 0.5f;
constexpr float kReverbDirectionLength = 0.8f;
// Shorter sums have no direction worth aiming a reverb at.
constexpr float kMinReverbSum = 1e-6f;

// Driver times wrap: a is after b when the difference, read signed, is positive.
bool IsAfter(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

}  // namespace

// Runs once per frame. Settings, mixer and listener come first, because the instance pass at the
// end works with the listener position and the reverb switch they leave behind.
QVResult CSoundMgr::Update() {
    if (!initialised_ || !enabled_ || !soundSys_) return QV_ERROR;
    // A resume that failed earlier is tried again each frame until these flags change.
    if (outputPaused_ && resumeFailed_) ResumeSounds();
    const std::uint32_t now = soundSys_->GetTime();
    // t spans the time since the last instance pass, frameMs only the last frame. Unsigned
    // subtraction survives a wrap of the driver clock: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    const std::uint32_t t = now - lastUpdateTime_;
    const std::uint32_t frameMs = now - lastFrameTime_;
    lastFrameTime_ = now;
    classLimits_[kImpactSoundClass] = cv::SoundMaxImpactSoundLimit;
    secondaryReverbsActive_ = cv::SoundUseSecondaryReverbs && soundSys_->HasSecondaryReverbs() ? 1 : 0;
    mixer_.Update(now);
    if (IsAfter(now, nextTickTime_)) {
        tick_ = 1;
        nextTickTime_ = now + kTickMs;
    }
    // With deferral on, filter changes wait for a tick, and the pending one is applied before the
    // listener is committed. Clearing the flag makes sure it is applied once.
    if (tick_ && cv::SoundFilterDeferChanges) {
        if (deferredFilterPending_) {
            ApplyFilterState(deferredFilterValue_);
            deferredFilterPending_ = 0;
        }
        if (listener_) soundSys_->CommitListener(listener_);
    }
    // The position must be current before the velocity is measured from it, and the velocity
    // before it is compared with the driver's.
    if (followCamera_) FollowOwnObject();
    UpdateListenerVelocity(frameMs);
    if (tick_ && listener_) UpdateDriverListener();
    // Cleared every frame, not just on ticks, so the ids of finished server sounds can be read
    // only until the next Update.
    finishedServerSounds_.clear();
    // The tick stays set while nothing plays, so the steps above run every
    // frame until a pass clears it.
    if (tick_ && playingCount_ > 0) {
        // lastUpdateTime_ moves only with a pass, so t covers all the frames in between: at 16 ms
        // a frame, a pass comes after 112 ms and receives t = 112.
        RunInstancePass(t);
        lastUpdateTime_ = now;
        tick_ = 0;
    }
    return QV_OK;
}

// The listener and all 3D voices get the same filterState_, so direct and positioned sound stay
// under one filter.
void CSoundMgr::ApplyFilterState(std::uint8_t value) {
    soundSys_->SetListenerFilter(value, &filterState_);
    for (std::uint32_t i = 0; i < voices3DCount_; ++i) soundSys_->Set3DVoiceFilter(voices3D_[i].voice3D, &filterState_);
}

void CSoundMgr::FollowOwnObject() {
    const SoundClientHooks& hooks = snd_GetClientHooks();
    QVVector position;
    QVRotation rotation;
    // The hook may be unset, may refuse, or may return a position that is not finite; each case
    // falls back to the origin with the plain x, y and z axes.
    if (hooks.ownObject && hooks.ownObject(&position, &rotation) && std::isfinite(position.x) &&
        std::isfinite(position.y) && std::isfinite(position.z)) {
        listenerPos_ = position;
        RotationToAxes(rotation, listenerRight_, listenerUp_, listenerForward_);
    } else {
        listenerPos_ = QVVector();
        listenerForward_ = QVVector(0.0f, 0.0f, 1.0f);
        listenerRight_ = QVVector(1.0f, 0.0f, 0.0f);
        listenerUp_ = QVVector(0.0f, 1.0f, 0.0f);
    }
    // Needed in both branches, since AimSecondaryReverbs turns its directions with this matrix.
    UpdateListenerMatrix();
}

void CSoundMgr::UpdateListenerVelocity(std::uint32_t frameMs) {
    // Measured over the frame the listener moved in.
    if (frameMs == 0) {
        listenerVelocity_ = QVVector();
    } else {
        // Converts the movement of one frame to units per second: 0.5 units in 20 ms with a
        // distance factor of 1 gives 25. The branch for 0 ms avoids the division by zero.
        listenerVelocity_ = (listenerPos_ - listenerPrevPos_) * (distanceFactor_ * 1000.0f / static_cast<float>(frameMs));
    }
    listenerPrevPos_ = listenerPos_;
}

void CSoundMgr::UpdateDriverListener() {
    QVVector forward;
    QVVector up;
    // Compares with what the driver holds rather than with the last frame, so slow turns add up
    // until they pass the threshold and are sent. Forward and up go together even if only one
    // changed.
    soundSys_->GetOrientation(listener_, &forward.x, &forward.y, &forward.z, &up.x, &up.y, &up.z);
    if (VectorDistSqr(forward, listenerForward_) > kOrientationThresholdSqr ||
        VectorDistSqr(up, listenerUp_) > kOrientationThresholdSqr) {
        soundSys_->SetOrientation(listener_, listenerForward_.x, listenerForward_.y, listenerForward_.z,
                                  listenerUp_.x, listenerUp_.y, listenerUp_.z);
    }
    QVVector velocity;
    soundSys_->GetVelocity(listener_, &velocity.x, &velocity.y, &velocity.z);
    if (VectorDistSqr(velocity, listenerVelocity_) > kVelocityThresholdSqr) {
        soundSys_->SetVelocity(listener_, listenerVelocity_.x, listenerVelocity_.y, listenerVelocity_.z);
    }
}

// The order matters: audibility frees voices, sorting sets the ranks, allocation hands voices out
// by rank, and the instance update then counts them and collects the sums the reverbs are aimed
// with.
void CSoundMgr::RunInstancePass(std::uint32_t t) {
    UpdateAudibility(t);
    SortPlaying();
    AllocateVoices();
    std::vector<std::uint16_t> finished;
    UpdateInstances(t, finished);
    if (secondaryReverbsActive_) AimSecondaryReverbs();
    finishedServerSounds_ = std::move(finished);
}

void CSoundMgr::UpdateAudibility(std::uint32_t t) {
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance* const instance = playing_[i];
        if (instance->IsDone()) continue;
        instance->UpdateAudibility(listenerPos_);
        // Released before AllocateVoices runs, so another sound can have the voice in the same
        // pass.
        if (!(instance->GetState() & kSoundStateAudible) && instance->HasVoice()) instance->ReleaseVoice(false);
        const std::uint32_t hold = instance->GetVoiceHold();
        // Counts down without wrapping below zero: with t = 112 a hold of 1000 becomes 888, and a
        // hold of 50 becomes 0.
        instance->SetVoiceHold(hold > t ? hold - t : 0);
    }
}

void CSoundMgr::SortPlaying() {
    if (playingCount_ < 2) return;
    SortByPriority(playing_, playingCount_);
    // The stored index must match the place in the list, because it breaks ties in the next sort
    // and CanTakeVoice compares it with the ranks of other players.
    for (std::uint32_t i = 0; i < playingCount_; ++i) playing_[i]->SetListIndex(i);
}

void CSoundMgr::UpdateInstances(std::uint32_t t, std::vector<std::uint16_t>& finished) {
    voicesPlaying_ = 0;
    voices3DPlaying_ = 0;
    for (std::uint32_t slot = 0; slot < kSecondaryReverbSlots; ++slot) {
        reverbSums_[slot] = QVVector();
        reverbCounts_[slot] = 0;
    }
    constexpr std::uint32_t kOwned = PLAYSOUND_ATTACHED | PLAYSOUND_GETHANDLE | PLAYSOUND_CLIENTCOUNT;
    std::uint32_t i = 0;
    while (i < playingCount_) {
        CSoundInstance* const instance = playing_[i];
        // Entries already done are waiting for their owner; skipping them keeps them from being
        // finished or reported twice.
        if (instance->IsDone()) {
            ++i;
            continue;
        }
        if (instance->HasVoice()) {
            ++voicesPlaying_;
            if (instance->GetVoice3D()) {
                ++voices3DPlaying_;
                const std::int32_t reverb = instance->GetSecondaryReverb();
                if (secondaryReverbsActive_ && reverb >= 0 && reverb < static_cast<std::int32_t>(kSecondaryReverbSlots)) {
                    // Adds the vector from the sound to the listener, so distant sounds weigh more
                    // in the average.
                    reverbSums_[reverb] = reverbSums_[reverb] + (listenerPos_ - instance->GetPosition());
                    ++reverbCounts_[reverb];
                }
            }
            instance->Update(t);
        }
        const bool playing = instance->AdvancePlayTime(t);
        // A finish mark ends the sound even while it still has time to play.
        if (playing && !instance->HasFinishMark()) {
            ++i;
            continue;
        }
        instance->Finish(false);
        const std::uint32_t flags = instance->GetFlags();
        const bool serverSound = !instance->IsClientSound();
        const bool hasId = instance->GetServerId() != kNoServerSoundId;
        const bool loopEnded = (instance->GetState() & kSoundStateLoopEnded) != 0;
        // A sound no one owns goes, and so does a server sound without an id
        // whose loop ended; the others stay for their owner to remove.
        if (!(flags & kOwned) || (loopEnded && serverSound && !hasId)) {
            // The entry that moves into this place is looked at next.
            RemoveInstance(instance);
            continue;
        }
        // Only sounds that stay in the list get here. Those reported are server sounds with an id
        // that do not loop and are attached or counted by the client; PLAYSOUND_GETHANDLE alone is
        // not enough.
        if (serverSound && (flags & (PLAYSOUND_ATTACHED | PLAYSOUND_CLIENTCOUNT)) && !instance->IsLooping() && hasId) {
            finished.push_back(static_cast<std::uint16_t>(instance->GetServerId()));
        }
        ++i;
    }
}

void CSoundMgr::AimSecondaryReverbs() {
    for (std::uint32_t slot = 0; slot < kSecondaryReverbSlots; ++slot) {
        // A slot that no voiced sound used in this pass keeps its last direction, and skipping it
        // avoids dividing by zero.
        if (reverbCounts_[slot] == 0) continue;
        const QVVector average = reverbSums_[slot] * (1.0f / static_cast<float>(reverbCounts_[slot]));
        const float length = average.Mag();
        // A sum of nothing keeps the direction it had.
        if (!(length > kMinReverbSum) || !std::isfinite(length)) continue;
        // Only the direction counts, so the length is set to 0.8: a sum of (0, 0, 10) from two
        // sounds averages to (0, 0, 5) and becomes (0, 0, 0.8).
        const QVVector aim = average * (kReverbDirectionLength / length);
        QVVector direction;
        float* const out[3] = {&direction.x, &direction.y, &direction.z};
        // Each output component is the dot product of one matrix row with the aim, which expresses
        // it in the listener's axes.
        for (std::uint32_t row = 0; row < 3; ++row) {
            *out[row] = listenerMatrix_[row][0] * aim.x + listenerMatrix_[row][1] * aim.y + listenerMatrix_[row][2] * aim.z;
        }
        soundSys_->SetSecondaryReverbDirection(static_cast<std::int32_t>(slot), &direction);
    }
}
