// The slope-scale and constant depth bias of each index an object may carry.
// Entry 0 is the unbiased default and cannot be changed.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kDepthBiasEntryCount = 8;

struct DepthBiasEntry {
    float slopeScale = 0.0f;
    float bias = 0.0f;
};

class DepthBiasTable {
public:
    // False for entry 0 and for indexes above 7.
    bool Set(std::uint32_t index, float slopeScale, float bias);
    // Entry 0 for an index out of range.
    const DepthBiasEntry& Get(std::uint32_t index) const { return entries_[index < kDepthBiasEntryCount ? index : 0]; }

private:
    DepthBiasEntry entries_[kDepthBiasEntryCount];
};

DepthBiasTable& GetDepthBiasTable();
