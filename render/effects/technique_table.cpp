/*
 * Converts between pass ids and technique names through one array, searching it one way and
 * indexing it the other.
 */
#include "render/effects/technique_table.h"

#include "core/base/strings.h"

namespace {

// The position is the id, so "Point" is 2, and inserting an entry renumbers those after it.
constexpr const char* kTechniqueNames[kPassTypeCount] = {
    "Ambient",         "Translucent",          "Point",
    "PointFill",       "SpotProjector",        "CubeProjector",
    "Directional",     "BlackLight",           "ShadowVolume",
    "ShadowVolume_Fast", "ShadowVolumeDebug",  "DirectionalShadowVolume",
    "DirectionalShadowVolume_Fast", "DirectionalShadowVolumeDebug", "FogVolume_Depth",
    "FogVolume_Blend",
};

}  // namespace

std::uint32_t r_GetTechniqueId(const char* name) {
    if (!name) return kUnknownTechnique;
    for (std::uint32_t id = 0; id < kPassTypeCount; ++id) {
        if (SafeStrEqualNoCase(name, kTechniqueNames[id])) return id;
    }
    return kUnknownTechnique;
}

const char* r_GetTechniqueName(std::uint32_t id) { return id < kPassTypeCount ? kTechniqueNames[id] : nullptr; }
