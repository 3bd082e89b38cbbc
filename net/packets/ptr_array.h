// An array of pointers on the engine heap, with the growth and shrink rules
// of the growable record array.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"

template <class T>
class PtrArray : public CRecordArray<T*> {
public:
    explicit PtrArray(std::uint32_t growthStep = 0) : CRecordArray<T*>(growthStep) {}

    bool IsEmpty() const { return this->Count() == 0; }
    bool InsertAt(std::uint32_t index, T* item) { return this->Insert(index, item); }

    // The index of the first occurrence, or -1. Only compares pointers, so
    // it is safe to ask about an object that no longer exists.
    std::int64_t Find(const T* item) const {
        for (std::uint32_t i = 0; i < this->Count(); ++i) {
            if ((*this)[i] == item) return i;
        }
        return -1;
    }
    bool Remove(const T* item) {
        const std::int64_t index = Find(item);
        if (index < 0) return false;
        this->RemoveAt(static_cast<std::uint32_t>(index));
        return true;
    }
};
