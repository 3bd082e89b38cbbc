// A fixed roster of the game objects of one kind that are alive, kept by
// their constructors and destructors, so the shell can give each its turn.
#pragma once

#include <algorithm>
#include <cstdint>

namespace game {

template <class T, std::uint32_t kCapacity>
class Roster {
public:
    // A full roster leaves the object out: it then simply takes no turns.
    void Add(T* item) {
        if (count_ < kCapacity) items_[count_++] = item;
    }
    void Remove(T* item) {
        T** const end = items_ + count_;
        T** const found = std::find(items_, end, item);
        if (found == end) return;
        *found = items_[--count_];
        items_[count_] = nullptr;
    }
    // A copy, so an item may leave the roster during its turn.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        T* copy[kCapacity];
        const std::uint32_t count = count_;
        std::copy(items_, items_ + count, copy);
        for (std::uint32_t i = 0; i < count; ++i) fn(*copy[i]);
    }

private:
    T* items_[kCapacity] = {};
    std::uint32_t count_ = 0;
};

}  // namespace game
