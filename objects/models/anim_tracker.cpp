/*
 * Moves a tracker through an animation's keyframes in whole milliseconds and keeps the pair of
 * keys and the fraction that give the pose. Update scales elapsed time by the rate and hands it to
 * Advance, which lets AdvanceBlend use up a running blend and then walks the keys with what is
 * left. Key strings are reported from inside that walk, and a flag set meanwhile makes calls such
 * as SetCurAnim and Reset return without effect.
 */
#include "objects/models/anim_tracker.h"

#include <cmath>

#include "files/streams/stream_transfer.h"
#include "objects/models/model.h"
#include "objects/base/object_mgr.h"

namespace {

// The object managers' tracker banks hand out records of this size.
static_assert(mem_FitsPool<CAnimTracker>, "the tracker banks' elements would be under-aligned");
const struct TrackerSizeRegistration {
    TrackerSizeRegistration() { om_RegisterTrackerSize(sizeof(CAnimTracker)); }
} g_trackerSizeRegistration;

const CModelAnim* AnimAt(const CModel& model, std::uint32_t index) {
    return index < model.animList.Count() ? model.animList[index].anim : nullptr;
}

}  // namespace

float AnimKeyFraction(std::uint32_t t1, std::uint32_t t, std::uint32_t t0) {
    const std::uint32_t span = t1 - t0;
    if (span == 0) return 0.0f;
    return static_cast<float>(t - t0) / static_cast<float>(span);
}

bool CAnimKeyRef::IsValid() const {
    if (!model) return false;
    const CModelAnim* const from = AnimAt(*model, fromAnim);
    const CModelAnim* const to = AnimAt(*model, toAnim);
    return from && to && fromKey < from->keyframeCount && toKey < to->keyframeCount;
}

// Without a model the tracker is not playing and its keys are invalid, so Advance does nothing. An
// index beyond the list falls back to animation 0. The id and ring link are left alone.
void CAnimTracker::Init(const CModel* model, std::uint32_t animIndex) {
    rate = 1.0f;
    weightSet = -1;
    blendWeight = 1.0f;
    flags = model ? (kTrackerPlaying | kTrackerLooping) : kTrackerLooping;
    counter = kNotBlending;
    time = 0;
    const std::uint16_t anim =
        (model && animIndex < model->animList.Count()) ? static_cast<std::uint16_t>(animIndex) : 0;
    keys = CAnimKeyRef{model, anim, 0, anim, 0};
    fraction = 0.0f;
}

const CModelAnim* CAnimTracker::GetToAnim() const { return keys.model ? AnimAt(*keys.model, keys.toAnim) : nullptr; }

bool CAnimTracker::SetCurAnim(std::uint32_t animIndex, bool interpolate) {
    if (InCallback() || !keys.model || animIndex >= keys.model->animList.Count()) return false;
    // The blend starts from the key the old animation was heading for, not from the exact time
    // between its keys.
    keys.fromAnim = keys.toAnim;
    keys.fromKey = keys.toKey;
    time = 0;
    fraction = 0.0f;
    keys.toAnim = static_cast<std::uint16_t>(animIndex);
    keys.toKey = 0;
    if (interpolate && keys.IsValid()) {
        counter = 0;
        flags &= ~kTrackerStartedWithoutBlend;
    } else {
        flags |= kTrackerStartedWithoutBlend;
        counter = kNotBlending;
        keys.fromAnim = keys.toAnim;
        keys.fromKey = 0;
    }
    return true;
}

bool CAnimTracker::AdvanceBlend(const CModelAnim& anim, std::uint32_t& ms) {
    const std::uint32_t blendMs = anim.interpolationMs;
    // Summed wide: the stored counter saturates instead of wrapping, and a
    // gap beyond what it can hold ends the blend.
    const std::uint64_t total = static_cast<std::uint64_t>(counter) + ms;
    // With a 200 ms blend and the counter at 150, a step of 50 stores 200 with fraction 1 and the
    // blend still holds. A step of 80 makes 230, ends it and leaves 30 ms for the animation
    // itself.
    if (total <= static_cast<std::uint64_t>(INT16_MAX) && blendMs >= total) {
        counter = static_cast<std::int16_t>(total);
        fraction = blendMs ? static_cast<float>(counter) / static_cast<float>(blendMs) : 0.0f;
        return false;
    }
    keys.fromAnim = keys.toAnim;
    keys.fromKey = 0;
    keys.toKey = 0;
    fraction = 0.0f;
    time = 0;
    counter = kNotBlending;
    ms = total > blendMs ? static_cast<std::uint32_t>(total - blendMs) : 0;
    return true;
}

void CAnimTracker::Advance(std::uint32_t ms, AnimKeyCallback callback, void* user, std::uint32_t* loopsOut) {
    std::uint32_t loops = 0;
    if (loopsOut) *loopsOut = 0;
    // A tracker reporting a key is not advanced again from inside the report.
    if (InCallback() || !keys.IsValid()) return;
    const CModelAnim& anim = *AnimAt(*keys.model, keys.toAnim);
    const CAnimKeyFrame* const key = anim.keyframes;
    // IsValid has shown that there is at least one key, so this cannot wrap.
    const std::uint32_t last = anim.keyframeCount - 1;
    std::uint32_t n = ms;
    if (counter != kNotBlending && !AdvanceBlend(anim, n)) return;

    // Read once: a callback can still call SetLooping, which then counts from the next Advance.
    const bool looping = IsLooping();
    auto finish = [&] {
        if (loopsOut) *loopsOut = loops;
    };
    // A finished run stands 1 ms past the last key. Without looping it stays pinned there with no
    // second report; if looping was turned on since, it starts over.
    if (key[last].time < time) {
        if (!looping) {
            keys.fromKey = keys.toKey = static_cast<std::uint16_t>(last);
            fraction = 1.0f;
            return finish();
        }
        ++loops;
        time = 0;
        keys.fromKey = keys.toKey = 0;
    }
    auto step = [&] {
        const std::uint32_t gap = key[keys.toKey].time - time;
        const std::uint32_t used = gap < n ? gap : n;
        time += used;
        n -= used;
    };
    if (time < key[keys.toKey].time) step();
    // Time is left over at the to key, so a key reached exactly at the end of a step is reported
    // by the next one. With keys at 0, 100 and 200, 150 ms from the start reports the first two
    // and ends at fraction 0.5.
    while (n > 0) {
        const char* const text = key[keys.toKey].keyString;
        if (callback && text && text[0]) {
            flags |= kTrackerInCallback;
            fraction = 1.0f;
            callback(user, id, text);
            flags &= ~kTrackerInCallback;
        }
        if (keys.toKey == last) {
            if (!looping) {
                // The extra millisecond puts time past the last key, which is what IsStopped and
                // the test before the walk look for.
                time += 1;
                fraction = 1.0f;
                return finish();
            }
            ++loops;
            time = 0;
            keys.fromKey = keys.toKey = 0;
            n -= 1;
            if (loops >= kMaxWalkedLoops) {
                // A whole loop walks to the last key's time and wraps for 1 ms.
                const std::uint64_t loopMs = std::uint64_t{key[last].time} + 1;
                // With the last key at 9 a loop takes 10 ms, so 1234 ms left become 123 counted
                // loops and 4 ms to walk.
                const std::uint64_t skipped = n / loopMs;
                loops += static_cast<std::uint32_t>(skipped);
                n -= static_cast<std::uint32_t>(skipped * loopMs);
            }
            continue;
        }
        keys.fromKey = keys.toKey;
        ++keys.toKey;
        step();
    }
    fraction = AnimKeyFraction(key[keys.toKey].time, time,
                               AnimAt(*keys.model, keys.fromAnim)->keyframes[keys.fromKey].time);
    finish();
}

void CAnimTracker::Update(std::uint32_t elapsedMs, AnimKeyCallback callback, void* user, std::uint32_t* loops) {
    if (loops) *loops = 0;
    if (!IsPlaying()) return;
    // Clamped before truncating: a negative, huge or non-finite product has
    // no integer value.
    constexpr double kMaxStep = 2147483648.0;
    double product = static_cast<double>(rate) * static_cast<double>(elapsedMs);
    // The negated test also turns a NaN into 0.
    if (!(product > 0.0)) product = 0.0;
    if (product > kMaxStep) product = kMaxStep;
    Advance(static_cast<std::uint32_t>(product), callback, user, loops);
}

void CAnimTracker::SetCurTime(std::uint32_t ms) {
    if (InCallback() || !keys.IsValid()) return;
    keys.fromAnim = keys.toAnim;
    keys.fromKey = keys.toKey = 0;
    fraction = 0.0f;
    time = 0;
    const CModelAnim& anim = *AnimAt(*keys.model, keys.toAnim);
    if (anim.keyframeCount < 2) return;
    const CAnimKeyFrame* const key = anim.keyframes;
    const std::uint32_t t = ms < anim.GetLength() ? ms : anim.GetLength();
    std::uint32_t previous = 0;
    // Stops at the first key at or after t and relies on t not lying beyond the last key. With
    // keys at 0, 100 and 200, t = 150 gives keys 1 and 2 and fraction 0.5; t = 100 gives keys 0
    // and 1 and fraction 1.
    while (key[keys.toKey].time < t) {
        previous = key[keys.toKey].time;
        ++keys.toKey;
    }
    keys.fromKey = keys.toKey ? static_cast<std::uint16_t>(keys.toKey - 1) : 0;
    time = t;
    fraction = AnimKeyFraction(key[keys.toKey].time, t, previous);
}

void CAnimTracker::Reset() {
    if (InCallback()) return;
    keys.fromAnim = keys.toAnim;
    keys.fromKey = keys.toKey = 0;
    fraction = 0.0f;
    time = 0;
}

bool CAnimTracker::IsStopped() const {
    if (!keys.IsValid() || !IsPlaying()) return true;
    if (IsLooping()) return false;
    const CModelAnim& anim = *AnimAt(*keys.model, keys.toAnim);
    if (anim.keyframeCount == 1) return true;
    return anim.GetLength() < time;
}

void CAnimTracker::RestartAt(std::uint32_t ms, bool keepFromKey) {
    if (InCallback()) return;
    // A running blend needs its from key as the pose it leaves, and its counter is not reset here.
    if (!keepFromKey || !keys.IsValid()) keys.fromKey = 0;
    keys.toKey = 0;
    time = 0;
    Advance(ms, nullptr, nullptr, nullptr);
}

void CAnimTracker::CopyFrom(const CAnimTracker& other) {
    if (InCallback() || &other == this) return;
    // The movement encoding belongs to the instance, and the other tracker's
    // report in progress is not this one's.
    constexpr std::uint8_t kOwn = kTrackerMovementEncoding | kTrackerInCallback;
    // With 0x21 in the other tracker and 0x08 here the result is 0x09: playing is copied, the
    // report bit is not, and the movement bit stays.
    flags = static_cast<std::uint8_t>((other.flags & ~kOwn) | (flags & kOwn));
    counter = other.counter;
    rate = other.rate;
    keys = other.keys;
    fraction = other.fraction;
    time = other.time;
    blendWeight = other.blendWeight;
}

bool CAnimTracker::Serialize(CStreamTransfer& transfer) {
    if (transfer.IsLoading() && InCallback()) return false;
    // One field order serves saving and loading. Loading fills this copy, which replaces the
    // tracker only after the checks have passed.
    CAnimTracker record = *this;
    // A save made inside a report must not load as a tracker that refuses
    // every change.
    record.flags &= ~kTrackerInCallback;
    transfer.U8(record.flags);
    transfer.I16(record.counter);
    transfer.F32(record.rate);
    transfer.U32(record.time);
    transfer.F32(record.blendWeight);
    transfer.I32(record.weightSet);
    transfer.F32(record.fraction);
    transfer.U16(record.keys.fromAnim);
    transfer.U16(record.keys.fromKey);
    transfer.U16(record.keys.toAnim);
    transfer.U16(record.keys.toKey);
    if (transfer.Failed()) return false;
    if (!transfer.IsLoading()) return true;
    if (record.counter < kNotBlending) return false;
    record.flags &= ~kTrackerInCallback;
    // The record holds no ring link, model or id, so the tracker keeps its own.
    record.link = link;
    record.keys.model = keys.model;
    record.id = id;
    *this = record;
    return true;
}

void CAnimTracker::RingInit() { link = RingLink{this, this, this}; }

// This tracker must not be in another ring, because its link is overwritten without joining up its
// old neighbours.
void CAnimTracker::RingAppendTo(CAnimTracker& head) {
    if (!head.link.next) head.RingInit();
    CAnimTracker* const tail = head.link.prev;
    link = RingLink{&head, tail, this};
    tail->link.next = this;
    head.link.prev = this;
}

void CAnimTracker::RingRemove() {
    // Skips a ring of one and links never set up, where there are no neighbours to join.
    if (link.next && link.next != this) {
        link.prev->link.next = link.next;
        link.next->link.prev = link.prev;
    }
    RingInit();
}
