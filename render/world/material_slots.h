// The materials a render object or a model instance draws its pieces with:
// one held use per filled slot, the slot array carved from its owner's
// allocation. An empty slot is a piece that is not drawn.
#pragma once

#include <cstdint>

#include "render/materials/material.h"
#include "render/mesh/section_carver.h"

class MaterialSlots {
public:
    // `count` empty slots from the room; false when they do not fit.
    bool Init(CSectionCarver& room, std::uint32_t count) {
        Release();
        if (count == 0) return true;
        slots_ = room.Take<CMaterial*>(count);
        if (!slots_) return false;
        count_ = count;
        return true;
    }

    // Holds a use of the new material and drops the old one's; the same
    // material keeps its one use.
    bool Set(std::uint32_t index, CMaterial* material) {
        if (index >= count_) return false;
        if (slots_[index] == material) return true;
        if (material) material->AddRef();
        if (slots_[index]) slots_[index]->Release();
        slots_[index] = material;
        return true;
    }
    // Takes over a use the caller already holds.
    void Adopt(std::uint32_t index, CMaterial* material) {
        if (index < count_) slots_[index] = material;
    }

    CMaterial* Get(std::uint32_t index) const { return index < count_ ? slots_[index] : nullptr; }
    std::uint32_t Count() const { return count_; }

    // Every use dropped; the array's memory stays with its owner.
    void Release() {
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (slots_[i]) slots_[i]->Release();
        }
        slots_ = nullptr;
        count_ = 0;
    }

private:
    CMaterial** slots_ = nullptr;
    std::uint32_t count_ = 0;
};
