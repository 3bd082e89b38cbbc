// An array of pointers on the engine heap. An insertion without a spare slot
// reallocates to count + 1 + growth step slots; a removal closes the gap in
// place while the spare slots stay below twice the growth step, otherwise it
// shrinks to count - 1 + growth step. With growth step 0 the storage always
// has the exact size.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/mem.h"
#include "core/sys_memory.h"

template <class T>
class PtrArray {
public:
    explicit PtrArray(std::uint32_t growthStep = 0) : growthStep_(growthStep) {}
    ~PtrArray() { Free(); }
    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;

    std::uint32_t Count() const { return count_; }
    std::uint32_t SpareSlots() const { return spare_; }
    bool IsEmpty() const { return count_ == 0; }
    T* operator[](std::uint32_t index) const { return items_[index]; }

    // Inserts before `index` (0 to Count()); false when the index is past the
    // end or memory ran out, leaving the array as it was.
    bool InsertAt(std::uint32_t index, T* item) {
        if (index > count_) return false;
        if (spare_ > 0) {
            std::memmove(items_ + index + 1, items_ + index, sizeof(T*) * (count_ - index));
            items_[index] = item;
            --spare_;
            ++count_;
            return true;
        }
        const std::uint64_t capacity = std::uint64_t{count_} + 1 + growthStep_;
        if (capacity > 0xFFFFFFFFu) return false;
        auto** grown = static_cast<T**>(sys_AllocMem(sizeof(T*) * capacity));
        if (!grown) return false;
        if (index) std::memcpy(grown, items_, sizeof(T*) * index);
        grown[index] = item;
        if (count_ > index) std::memcpy(grown + index + 1, items_ + index, sizeof(T*) * (count_ - index));
        mem_Free(items_);
        items_ = grown;
        spare_ = growthStep_;
        ++count_;
        return true;
    }
    bool Append(T* item) { return InsertAt(count_, item); }

    void RemoveAt(std::uint32_t index) {
        if (index >= count_) return;
        const std::uint32_t remaining = count_ - 1;
        if (spare_ + 1 >= 2 * growthStep_) {
            const std::uint32_t capacity = remaining + growthStep_;
            T** shrunk = capacity ? static_cast<T**>(sys_AllocMem(sizeof(T*) * capacity)) : nullptr;
            if (shrunk || capacity == 0) {
                if (index) std::memcpy(shrunk, items_, sizeof(T*) * index);
                if (remaining > index) {
                    std::memcpy(shrunk + index, items_ + index + 1, sizeof(T*) * (remaining - index));
                }
                mem_Free(items_);
                items_ = shrunk;
                spare_ = capacity - remaining;
                count_ = remaining;
                return;
            }
            // Out of memory: keeping the larger storage loses nothing.
        }
        std::memmove(items_ + index, items_ + index + 1, sizeof(T*) * (remaining - index));
        ++spare_;
        count_ = remaining;
    }

    // The index of the first occurrence, or -1. Only compares pointers, so
    // it is safe to ask about an object that no longer exists.
    std::int64_t Find(const T* item) const {
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (items_[i] == item) return i;
        }
        return -1;
    }
    bool Remove(const T* item) {
        const std::int64_t index = Find(item);
        if (index < 0) return false;
        RemoveAt(static_cast<std::uint32_t>(index));
        return true;
    }

    void Free() {
        mem_Free(items_);
        items_ = nullptr;
        count_ = 0;
        spare_ = 0;
    }

private:
    T** items_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t spare_ = 0;
    std::uint32_t growthStep_ = 0;
};
