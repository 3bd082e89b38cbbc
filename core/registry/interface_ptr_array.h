// A growable array of pointers: capacity starts at 1 and doubles.
#pragma once

#include <cstdint>

#include "qv_registry.h"

class InterfacePtrArray {
public:
    InterfacePtrArray();
    ~InterfacePtrArray();
    InterfacePtrArray(const InterfacePtrArray&) = delete;
    InterfacePtrArray& operator=(const InterfacePtrArray&) = delete;

    std::uint32_t GetCount() const { return count_; }
    void* Get(std::uint32_t index) const { return items_[index]; }

    void InsertAt(std::uint32_t index, void* item);
    void Append(void* item) { InsertAt(count_, item); }
    // Removes keeping the order of the rest.
    void RemoveAt(std::uint32_t index);
    // Removes by moving the last entry into the hole.
    void RemoveAtUnordered(std::uint32_t index);
    // The first index holding the item, or -1.
    std::int32_t IndexOf(const void* item) const;

private:
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 1;
    void** items_;
};

// Ordered lookup and insertion by a text key. Compare gives 0 (less), 1
// (equal) or 2 (greater), byte by byte and case-sensitively.
int ireg_CompareNames(const char* a, const char* b);

// The index of the entry whose key equals the name, or -1: binary narrowing
// while the window holds more than 5 entries beyond its low end, then a
// linear scan.
template <class KeyOf>
std::int32_t ireg_FindOrdered(const InterfacePtrArray& array, const char* name, KeyOf keyOf) {
    std::int32_t low = 0;
    std::int32_t high = static_cast<std::int32_t>(array.GetCount()) - 1;
    while (high - low > 5) {
        const std::int32_t mid = (low + high) / 2;
        const int order = ireg_CompareNames(name, keyOf(array.Get(static_cast<std::uint32_t>(mid))));
        if (order == 1) return mid;
        if (order == 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    for (std::int32_t i = low; i <= high; ++i) {
        if (ireg_CompareNames(name, keyOf(array.Get(static_cast<std::uint32_t>(i)))) == 1) return i;
    }
    return -1;
}

// The place that keeps the array ascending by key: after every entry whose
// key is less than or equal to the name.
template <class KeyOf>
std::uint32_t ireg_FindInsertPlace(const InterfacePtrArray& array, const char* name, KeyOf keyOf) {
    std::uint32_t low = 0;
    std::uint32_t high = array.GetCount();
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (ireg_CompareNames(name, keyOf(array.Get(mid))) == 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}
