/*
 * Stores the pointers in one block that doubles when full, and compares names for the ordered
 * searches over it; the items themselves are not freed here.
 */
#include "core/registry/interface_ptr_array.h"

#include <cstring>

#include "core/registry/registry_alloc.h"

// capacity_ is declared before items_, so it is already 1 when the size is computed.
InterfacePtrArray::InterfacePtrArray() : items_(static_cast<void**>(ireg_Alloc(sizeof(void*) * capacity_))) {}

InterfacePtrArray::~InterfacePtrArray() { ireg_Free(items_); }

void InterfacePtrArray::InsertAt(std::uint32_t index, void* item) {
    // An index past the end appends.
    if (index > count_) index = count_;
    if (count_ == capacity_) {
        if (capacity_ > UINT32_MAX / 2) ireg_OutOfMemory();
        const std::uint32_t grown = capacity_ * 2;
        void** items = static_cast<void**>(ireg_Alloc(sizeof(void*) * grown));
        std::memcpy(items, items_, sizeof(void*) * count_);
        ireg_Free(items_);
        items_ = items;
        capacity_ = grown;
    }
    // The ranges overlap, hence memmove: inserting at 1 among 4 entries shifts 3.
    std::memmove(items_ + index + 1, items_ + index, sizeof(void*) * (count_ - index));
    items_[index] = item;
    ++count_;
}

void InterfacePtrArray::RemoveAt(std::uint32_t index) {
    if (index >= count_) return;
    std::memmove(items_ + index, items_ + index + 1, sizeof(void*) * (count_ - index - 1));
    --count_;
}

void InterfacePtrArray::RemoveAtUnordered(std::uint32_t index) {
    if (index >= count_) return;
    items_[index] = items_[count_ - 1];
    --count_;
}

std::int32_t InterfacePtrArray::IndexOf(const void* item) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (items_[i] == item) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A null name equals an empty one and comes before all others.
int ireg_CompareNames(const char* a, const char* b) {
    const int order = std::strcmp(a ? a : "", b ? b : "");
    return order < 0 ? 0 : (order == 0 ? 1 : 2);
}
