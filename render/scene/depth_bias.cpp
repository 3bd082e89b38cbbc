/*
 * Keeps one shared bias table whose slot 0 is never written, so Get can fall back on it.
 */
#include "render/scene/depth_bias.h"

bool DepthBiasTable::Set(std::uint32_t index, float slopeScale, float bias) {
    if (index == 0 || index >= kDepthBiasEntryCount) return false;
    entries_[index] = DepthBiasEntry{slopeScale, bias};
    return true;
}

DepthBiasTable& GetDepthBiasTable() {
    static DepthBiasTable table;
    return table;
}
