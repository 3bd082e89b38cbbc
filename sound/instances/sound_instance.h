// One playing sound: what the game or the server asked for, the buffer it
// plays, its volume, pitch, fade and play time, and at most one driver voice
// at a time (a 2D voice, a 3D voice or a stream). Three kinds derive from it:
// local (heard the same everywhere), ambient (falls off with distance) and
// 3D (directional, Doppler, occlusion). Instances live in the sound
// manager's pools; the manager calls Init, then the slots below. Times are
// in ms of play time, which pitch scales: a sound at pitch 2 plays its
// buffer in half its duration. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "qv_math_vector.h"
#include "qv_result.h"
#include "qv_sound_info.h"
#include "qv_sound_sys.h"

class CSoundBuffer;
struct ClientFileRecord;

enum SoundKind : std::uint32_t { kSoundKindLocal = 0, kSoundKindAmbient = 1, kSoundKind3D = 2 };

enum : std::uint32_t {
    kSoundStateStarted = 0x1,       // cleared by the first play-time step
    kSoundStateVoiceStarted = 0x2,  // holds a started voice
    kSoundStateDone = 0x4,
    kSoundStatePlayback = 0x8,      // voice playback has started once
    kSoundStateAudible = 0x10,
    kSoundStatePaused = 0x20,
    kSoundStateLoopEnded = 0x40,
};

inline constexpr std::uint32_t kNoServerSoundId = 0xFFFF;
inline constexpr std::uint8_t kDefaultSoundVolume = 100;
inline constexpr std::uint16_t kCentrePan = 64;
inline constexpr std::uint32_t kDefaultSoundRate = 44100;
// Local sounds: the radii, and how far ahead of the listener a 3D voice
// carries them.
inline constexpr float kLocalInnerRadius = 5.0f;
inline constexpr float kLocalOuterRadius = 10.0f;
inline constexpr float kLocalVoiceDistance = 5.0f;
// The ambient and 3D outer radius lies this far beyond the info's.
inline constexpr float kOuterRadiusPad = 0.01f;
// Audible up to this many outer radii away.
inline constexpr float kAudibleRadiusScale = 1.5f;
// Squared distances below which a voice is not moved.
inline constexpr float kVoiceMoveThresholdSqr = 0.5f;
inline constexpr float kVoiceStartThresholdSqr = 0.001f;
// A 3D sound on a 2D voice behind the listener loses up to this share.
inline constexpr float kRearAttenuation = 0.25f;
// User data of the driver's voices.
inline constexpr std::uint32_t kSoundVoiceUserInstance = 0;
inline constexpr std::uint32_t kSoundVoiceUserMarker = 1;
inline constexpr std::uint32_t kSoundVoiceUserRecord = 2;
inline constexpr std::uint32_t kSoundVoiceUserBuffer = 3;

class CSoundInstance {
public:
    explicit CSoundInstance(SoundKind kind);
    virtual ~CSoundInstance();                                                             // 0
    // 0 or 1; each kind adds its own part.
    virtual QVResult Init(CSoundBuffer* buffer, PlaySoundInfo& info, std::uint32_t startOffsetMs);  // 1
    virtual QVResult Reserved2() { return QV_ERROR; }                                       // 2
    virtual void Term();                                                                   // 3
    virtual QVResult Start3DVoice();                                                       // 4
    // 1 without a voice.
    virtual QVResult Update(std::uint32_t frameMs) = 0;                                    // 5
    virtual void UpdateAudibility(const QVVector& listener);                               // 6
    virtual void Finish(bool force);                                                       // 7
    virtual void ReleaseVoice(bool force);                                                 // 8
    virtual void Pause();                                                                  // 9
    virtual QVResult Resume();                                                             // 10
    virtual QVResult SetObstruction(float) { return QV_ERROR; }                            // 11
    virtual QVResult GetObstruction(float*) { return QV_ERROR; }                           // 12
    virtual QVResult SetOcclusion(float) { return QV_ERROR; }                              // 13
    virtual QVResult GetOcclusion(float*) { return QV_ERROR; }                             // 14
    virtual QVResult TestOcclusion(float*, float*) { return QV_ERROR; }                    // 15
    virtual void SetPosition(const QVVector& position, bool teleport);                     // 16
    virtual void SetOrientation(const QVVector& orientation);                              // 17
    virtual void ApplyVolume(std::uint32_t volume, float factor);                          // 18
    virtual std::uint32_t GetVolume() const { return volume_; }                            // 19
    virtual void SetVolume(std::uint32_t volume, float fadeSeconds);                       // 20
    virtual void GetVolumeState(std::uint8_t* applied, float* fadeElapsed) const;          // 21
    virtual QVResult SetVoiceValue(std::int32_t value);                                    // 22
    virtual void SetPan(std::uint32_t pan);                                                // 23
    virtual QVVector GetPosition() const { return position_; }                             // 24
    virtual QVVector GetRelativePosition() const = 0;                                      // 25
    virtual QVResult StartVoice();                                                         // 26

    QVResult Start2DVoice();
    QVResult StartStream();
    // Only for looping sounds (else 1): the voice stops looping.
    QVResult EndLoop();
    // False once the sound has played out.
    bool AdvancePlayTime(std::uint32_t frameMs);
    // Moves a running fade on by the seconds.
    void AdvanceFade(float seconds);

    SoundKind GetKind() const { return kind_; }
    CSoundBuffer* GetBuffer() const { return buffer_; }
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    std::uint32_t GetFlags() const { return flags_; }
    bool IsClientSound() const { return (flags_ & PLAYSOUND_CLIENT) != 0; }
    bool IsLooping() const { return (flags_ & PLAYSOUND_LOOP) != 0; }
    std::uint32_t GetServerId() const { return serverId_; }
    std::uint32_t GetState() const { return state_; }
    bool IsDone() const { return (state_ & kSoundStateDone) != 0; }
    bool HasVoice() const { return voice2D_ || voice3D_ || stream_; }
    HQVSound2D GetVoice2D() const { return voice2D_; }
    HQVSound3D GetVoice3D() const { return voice3D_; }
    HQVSoundStream GetStream() const { return stream_; }
    std::uint32_t GetRemaining() const { return remaining_; }
    std::uint32_t GetTotal() const { return total_; }
    // Play time so far: total - remaining (negative while remaining is
    // beyond the total).
    std::int64_t GetElapsed() const { return std::int64_t{total_} - remaining_; }
    std::uint32_t GetStartOffset() const { return startOffset_; }
    std::uint32_t GetLastVoiceTime() const { return lastVoiceTime_; }
    float GetPitch() const { return pitch_; }
    std::uint32_t GetRate() const { return rate_; }
    std::uint16_t GetPan() const { return pan_; }
    std::uint16_t GetAppliedVolume() const { return appliedVolume_; }
    std::uint16_t GetFadeVolume() const { return fadeVolume_; }
    std::int16_t GetSoundClass() const { return soundClass_; }
    std::uint8_t GetVolumeClass() const { return volumeClass_; }
    std::uint8_t GetPriority() const { return priority_; }
    float GetEffectivePriority() const { return effectivePriority_; }
    std::uint32_t GetPauseCount() const { return pauseCount_; }
    float GetInnerRadius() const { return innerRadius_; }
    float GetOuterRadius() const { return outerRadius_; }
    std::int32_t GetSecondaryReverb() const { return secondaryReverb_; }
    std::int16_t GetRefusalCount() const { return refusalCount_; }
    void CountRefusal() { ++refusalCount_; }
    std::uint32_t GetVoiceHold() const { return voiceHold_; }
    void SetVoiceHold(std::uint32_t ms) { voiceHold_ = ms; }

    bool HasFinishMark() const { return finishMark_ != 0; }
    void MarkForFinish() { finishMark_ = 1; }

    std::uint32_t GetListIndex() const { return listIndex_; }
    void SetListIndex(std::uint32_t index) { listIndex_ = index; }
    RingLink<CSoundInstance>& BufferLink() { return bufferLink_; }

protected:
    // The mixer's factors of the sound class; sets the change flags.
    void RefreshClassFactors(bool readFactors12, bool readOcclusion);
    // The common start of the per-kind updates: false when nothing is to be
    // done this frame beyond starting the voice.
    bool BeginUpdate(std::uint32_t frameMs, bool readFactors12, bool readOcclusion);
    // Ends every update: starts a held voice that has not started yet.
    QVResult EndUpdate();
    // The falloff between the radii at distance d: 1 inside, 0 beyond.
    float Falloff(float distance) const;
    std::uint32_t RateFor(const CSoundBuffer& buffer) const;
    // The loop block and switch of whichever voice is held.
    void ApplyLoop(bool on);
    void ResetFields();
    // Applies the rate to whichever voice is held.
    void ApplyRate();

    SoundKind kind_;
    CSoundBuffer* buffer_ = nullptr;
    ClientFileRecord* fileRecord_ = nullptr;
    std::uint32_t flags_ = 0;
    std::uint32_t serverId_ = kNoServerSoundId;
    std::uint8_t priority_ = 0;
    float effectivePriority_ = 0.0f;
    std::uint8_t volume_ = kDefaultSoundVolume;
    std::uint16_t appliedVolume_ = 0;
    std::uint16_t pan_ = kCentrePan;
    std::uint32_t remaining_ = 0;
    std::uint32_t startOffset_ = 0;
    std::uint32_t voiceHold_ = 0;
    std::uint32_t total_ = 0;
    std::uint32_t lastVoiceTime_ = 0;
    std::uint32_t rate_ = kDefaultSoundRate;
    float pitch_ = 1.0f;
    float classPitch_ = 1.0f;
    float classVolume_ = 1.0f;
    float classFactor1_ = 1.0f;
    float classFactor2_ = 1.0f;
    float classOcclusion_ = 1.0f;
    std::int16_t soundClass_ = 1;
    std::int16_t fadeStart_ = kDefaultSoundVolume;
    std::uint16_t fadeVolume_ = kDefaultSoundVolume;
    std::int16_t fadeTarget_ = kDefaultSoundVolume;
    float fadeElapsed_ = 0.0f;
    float fadeDuration_ = 0.0f;
    std::uint32_t pauseCount_ = 0;
    std::uint32_t pausedRemaining_ = 0;
    std::uint32_t state_ = 0;
    HQVSound2D voice2D_ = nullptr;
    HQVSound3D voice3D_ = nullptr;
    HQVSoundStream stream_ = nullptr;
    std::int16_t refusalCount_ = 0;
    std::uint32_t listIndex_ = 0xFFFFFFFFu;
    RingLink<CSoundInstance> bufferLink_{this};
    QVVector position_;
    QVVector orientation_;
    bool hasOrientation_ = false;
    float innerRadius_ = 0.0f;
    float outerRadius_ = 0.0f;
    std::uint8_t occlusionOn_ = 0;
    std::uint8_t hasVelocity_ = 0;
    QVVector ownVelocity_;
    std::int32_t secondaryReverb_ = -1;
    std::uint8_t volumeClass_ = 0;
    std::uint8_t finishMark_ = 0;

    // What changed since the last update.
    bool volumeChanged_ = false;
    bool rateChanged_ = false;
    bool factor1Changed_ = false;
};

// Float to an integer within lo..hi, truncated; NaN gives lo.
std::int32_t snd_TruncClamp(float value, std::int32_t lo, std::int32_t hi);
// Play time of a span of the buffer: ms x class pitch / pitch, within u32.
std::uint32_t snd_ToPlayTime(std::uint32_t ms, float classPitch, float pitch);
