/*
 * Decides which sounds may take a voice and from whom one can be taken. Take records the sounds
 * that hold voices, with their places in the sorted playing list, and must run before the two
 * queries, which search those records. Voices change hands while the records are in use, so
 * CanTakeVoice and FindVictim check the live instance again before relying on an entry. A higher
 * index means a less important sound throughout.
 */
#include "sound/manager/voiced_sounds.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"

namespace {

// Two players of one buffer this close in remaining time sound as one.
constexpr std::int64_t kDuplicateWindowMs = 5;

bool HoldsVoice(const CSoundInstance& instance) { return instance.GetVoice2D() || instance.GetVoice3D(); }

// std::less gives a consistent order for pointers to unrelated objects, which a plain < does not
// promise; sort and search must both use it.
bool BufferBefore(const CSoundBuffer* a, const CSoundBuffer* b) { return std::less<const CSoundBuffer*>()(a, b); }

// Used both to collect candidates and to check them again later. Local and streamed sounds never
// give up a 3D voice.
bool Is3DVictim(const CSoundInstance& instance) {
    return instance.GetVoice3D() && instance.GetKind() != kSoundKindLocal && instance.GetBuffer() &&
           !instance.GetBuffer()->IsStreamed();
}

}  // namespace

void CVoicedSounds::Take(CSoundInstance* const* playing, std::uint32_t count) {
    duplicates_.clear();
    players_.clear();
    victims2D_.clear();
    victims3D_.clear();
    // Walking the list in order leaves both victim lists sorted by index, which the binary search
    // in FindVictim needs.
    for (std::uint32_t i = 0; i < count; ++i) {
        CSoundInstance* const instance = playing[i];
        if (!instance || !HoldsVoice(*instance)) continue;
        if (instance->GetBuffer() && instance->BufferLink().IsLinked()) {
            duplicates_.push_back({instance->GetBuffer(), instance->GetRemaining(), i, instance});
        }
        if (instance->GetVoice2D()) victims2D_.push_back({i, instance});
        if (Is3DVictim(*instance)) victims3D_.push_back({i, instance});
    }
    std::sort(duplicates_.begin(), duplicates_.end(), [](const Duplicate& a, const Duplicate& b) {
        return a.buffer != b.buffer ? BufferBefore(a.buffer, b.buffer) : a.remaining < b.remaining;
    });
    for (std::uint32_t k = 0; k < duplicates_.size(); ++k) {
        const Duplicate& entry = duplicates_[k];
        // Each buffer gets one half-open range of the sorted duplicates, along with the highest
        // list index among its players.
        if (players_.empty() || players_.back().buffer != entry.buffer) players_.push_back({entry.buffer, k, k, 0});
        Players& players = players_.back();
        players.end = k + 1;
        players.lastIndex = std::max(players.lastIndex, entry.index);
    }
    lowest3DFrom_.assign(victims3D_.size(), std::numeric_limits<float>::infinity());
    float lowest = std::numeric_limits<float>::infinity();
    // Built from the back, so each place holds the lowest priority from there to the end: 5, 3, 4
    // becomes 3, 3, 4.
    for (std::size_t k = victims3D_.size(); k-- > 0;) {
        const float priority = victims3D_[k].instance->GetEffectivePriority();
        // No priority is below a NaN one, so it can never be taken.
        if (priority < lowest) lowest = priority;
        lowest3DFrom_[k] = lowest;
    }
}

// Refuses a paused sound, and one whose buffer is already heard at nearly the same point through a
// player further down the list.
bool CVoicedSounds::CanTakeVoice(CSoundInstance& instance) const {
    if (instance.GetState() & kSoundStatePaused) return false;
    CSoundBuffer* const buffer = instance.GetBuffer();
    if (!buffer || buffer->Players().count < 2) return true;
    const std::uint32_t own = instance.GetListIndex();
    const auto players = std::lower_bound(players_.begin(), players_.end(), buffer,
                                          [](const Players& p, const CSoundBuffer* b) { return BufferBefore(p.buffer, b); });
    // When no recorded player of this buffer ranks after the sound, none can refuse it and the
    // search is skipped.
    if (players == players_.end() || players->buffer != buffer || players->lastIndex <= own) return true;
    const std::int64_t remaining = instance.GetRemaining();
    const auto begin = duplicates_.begin() + players->begin;
    const auto end = duplicates_.begin() + players->end;
    // Finds the start of the window: with 500 ms remaining, entries from 495 to 505 count, both
    // ends included.
    auto it = std::lower_bound(begin, end, remaining - kDuplicateWindowMs,
                               [](const Duplicate& entry, std::int64_t r) { return entry.remaining < r; });
    for (; it != end && it->remaining <= remaining + kDuplicateWindowMs; ++it) {
        // The voice is tested again because the entry may have lost it since Take.
        if (it->index <= own || it->instance == &instance || !HoldsVoice(*it->instance)) continue;
        instance.CountRefusal();
        return false;
    }
    return true;
}

CSoundInstance* CVoicedSounds::FindVictim(std::uint32_t thiefIndex, bool want3D, float thiefPriority) const {
    const std::vector<Victim>& victims = want3D ? victims3D_ : victims2D_;
    // Only sounds after the thief in the list can lose a voice to it.
    const auto first = std::upper_bound(victims.begin(), victims.end(), thiefIndex,
                                        [](std::uint32_t index, const Victim& victim) { return index < victim.index; });
    if (first == victims.end()) return nullptr;
    // A quick way out: if even the lowest recorded priority in that range is not below the
    // thief's, no search is needed.
    if (want3D && !(lowest3DFrom_[static_cast<std::size_t>(first - victims.begin())] < thiefPriority)) return nullptr;
    // Searching from the back finds the least important holder first.
    for (auto it = victims.end(); it != first;) {
        CSoundInstance* const victim = (--it)->instance;
        if (!want3D) {
            // For 2D voices the place in the list decides alone; priorities are not compared.
            if (victim->GetVoice2D()) return victim;
            continue;
        }
        // The comparison is strict, so sounds of equal priority do not take 3D voices from each
        // other.
        if (Is3DVictim(*victim) && victim->GetEffectivePriority() < thiefPriority) return victim;
    }
    return nullptr;
}
