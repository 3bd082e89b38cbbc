// The shared world's test of a polygon a sound's occlusion segment met: a
// hit on a polygon of the loaded world passes, with that polygon.
#pragma once

#include "qv_common.h"

class IWorldSharedBSP;
struct WorldPoly;

// The polygon of the handle, or null when the hit is to be skipped.
const WorldPoly* world_SoundOcclusionHitFilter(const IWorldSharedBSP& world, PolyHandle handle);
