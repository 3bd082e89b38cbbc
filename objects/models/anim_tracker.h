// Plays one animation of a model: the current animation, the time within
// it, the keyframes around that time and the fraction between them, and the
// blend-in from where the previous animation stood. Advancing walks the
// keyframes and reports their key strings. Main thread only.
#pragma once

#include <cstdint>

#include "qv_model.h"  // TrackerId

class CModel;
struct CModelAnim;
class CStreamTransfer;

// The tracker's key position: the pose lies between the from key and the to
// key. Indices are into the model's animation list.
struct CAnimKeyRef {
    const CModel* model = nullptr;
    std::uint16_t fromAnim = 0;
    std::uint16_t fromKey = 0;
    std::uint16_t toAnim = 0;
    std::uint16_t toKey = 0;

    bool IsValid() const;
};

// (user data, tracker id, key string)
using AnimKeyCallback = void (*)(void* user, TrackerId tracker, const char* keyString);

inline constexpr std::uint8_t kTrackerPlaying = 0x01;
inline constexpr std::uint8_t kTrackerLooping = 0x02;
inline constexpr std::uint8_t kTrackerFromServer = 0x04;
inline constexpr std::uint8_t kTrackerMovementEncoding = 0x08;
inline constexpr std::uint8_t kTrackerStartedWithoutBlend = 0x10;
inline constexpr std::uint8_t kTrackerInCallback = 0x20;
inline constexpr std::uint8_t kTrackerNotReplicated = 0x40;

inline constexpr std::int16_t kNotBlending = -1;
// The bytes Serialize passes.
inline constexpr std::uint32_t kTrackerRecordBytes = 31;
// Whole loops one Advance walks with their key strings; the rest are counted
// and skipped, so a huge step over a very short animation stays cheap.
inline constexpr std::uint32_t kMaxWalkedLoops = 64;

// (t - t0) / (t1 - t0) on unsigned differences; 0 when t1 == t0.
float AnimKeyFraction(std::uint32_t t1, std::uint32_t t, std::uint32_t t0);

class CAnimTracker {
public:
    // The model instance's ring of trackers.
    struct RingLink {
        CAnimTracker* next = nullptr;
        CAnimTracker* prev = nullptr;
        CAnimTracker* self = nullptr;
    };

    void Init(const CModel* model, std::uint32_t animIndex);
    bool IsInterpolating() const { return counter != kNotBlending; }
    void SetPlaying(bool on) { SetFlag(kTrackerPlaying, on); }
    void SetLooping(bool on) { SetFlag(kTrackerLooping, on); }
    bool IsPlaying() const { return (flags & kTrackerPlaying) != 0; }
    bool IsLooping() const { return (flags & kTrackerLooping) != 0; }

    bool SetCurAnim(std::uint32_t animIndex, bool interpolate);
    void SetCurTime(std::uint32_t ms);
    void Reset();
    bool IsStopped() const;
    void Advance(std::uint32_t ms, AnimKeyCallback callback, void* user, std::uint32_t* loops);
    // Advance by rate x elapsed when playing.
    void Update(std::uint32_t elapsedMs, AnimKeyCallback callback, void* user, std::uint32_t* loops);
    void RestartAt(std::uint32_t ms, bool keepFromKey);
    void CopyFrom(const CAnimTracker& other);
    // Loads or saves the 31-byte record. A load that fails, or that holds no
    // tracker state, leaves the tracker as it was.
    bool Serialize(CStreamTransfer& transfer);

    // The ring: a tracker alone is a ring of one.
    void RingInit();
    // Puts this tracker last in the ring that head starts.
    void RingAppendTo(CAnimTracker& head);
    void RingRemove();

    const CModelAnim* GetToAnim() const;

    RingLink link;
    float rate = 1.0f;
    std::int32_t weightSet = -1;
    float blendWeight = 1.0f;
    TrackerId id = kMainTrackerId;
    std::uint8_t flags = 0;
    std::int16_t counter = kNotBlending;
    std::uint32_t time = 0;
    CAnimKeyRef keys;
    float fraction = 0.0f;

private:
    void SetFlag(std::uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    bool InCallback() const { return (flags & kTrackerInCallback) != 0; }
    // Ends a blend with the milliseconds beyond it; false while it goes on.
    bool AdvanceBlend(const CModelAnim& anim, std::uint32_t& ms);
};
