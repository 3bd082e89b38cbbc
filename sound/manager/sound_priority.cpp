#include "sound/manager/sound_priority.h"

#include <algorithm>
#include <limits>

#include "sound/instances/sound_instance.h"

namespace {

// -1 when a goes first, 1 when b does, 0 when the key does not tell them apart.
template <class T>
int Before(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A priority that is not a number ranks below every other.
float PriorityKey(const CSoundInstance& instance) {
    const float priority = instance.GetEffectivePriority();
    return priority == priority ? priority : -std::numeric_limits<float>::infinity();
}

int CompareElapsed(const CSoundInstance& a, const CSoundInstance& b) {
    const std::int64_t ea = a.GetElapsed();
    const std::int64_t eb = b.GetElapsed();
    // A sound whose remaining time is beyond its total goes after the others.
    if (const int sign = Before(ea < 0, eb < 0)) return sign;
    if (ea < 0) return 0;
    return Before(ea, eb);
}

}  // namespace

bool CompareSoundPriority(const CSoundInstance* a, const CSoundInstance* b) {
    if (!a || !b) return a && !b;
    const bool aStarted = (a->GetState() & kSoundStateVoiceStarted) != 0;
    const bool bStarted = (b->GetState() & kSoundStateVoiceStarted) != 0;
    const bool aBuffer = a->GetBuffer() != nullptr;
    const bool bBuffer = b->GetBuffer() != nullptr;
    int order = Before(a->GetKind() != kSoundKindLocal, b->GetKind() != kSoundKindLocal);
    if (!order) order = Before(PriorityKey(*b), PriorityKey(*a));
    if (!order) order = Before(!aStarted, !bStarted);
    // Without this key a sound without a buffer would sit between two that
    // have one by index alone, and the order would go round in a circle.
    if (!order) order = Before(!aBuffer, !bBuffer);
    if (!order && aBuffer) order = CompareElapsed(*a, *b);
    if (!order) order = Before(a->GetListIndex(), b->GetListIndex());
    return order < 0;
}

void SortByPriority(CSoundInstance** list, std::uint32_t count) {
    // Moves enough for every sound to pass a few others.
    const std::uint64_t budget = std::uint64_t{8} * count;
    std::uint64_t moves = 0;
    for (std::uint32_t i = 1; i < count; ++i) {
        CSoundInstance* const item = list[i];
        std::uint32_t j = i;
        for (; j > 0 && CompareSoundPriority(item, list[j - 1]); --j) {
            list[j] = list[j - 1];
            if (++moves > budget) {
                list[j - 1] = item;
                std::stable_sort(list, list + count, CompareSoundPriority);
                return;
            }
        }
        list[j] = item;
    }
}
