// The shared world's tests of what a sound's occlusion segment meets: world
// models are looked into, and a hit on a polygon of the loaded world passes,
// with that polygon.
#pragma once

#include "qv_common.h"

class CQVObject;
class IWorldSharedBSP;
struct WorldPoly;

// Only world models stand between a listener and a sound.
bool world_IsSoundOccluder(const CQVObject* object);

// The polygon of the handle, or null when the hit is to be skipped.
const WorldPoly* world_SoundOcclusionHitFilter(const IWorldSharedBSP& world, PolyHandle handle);
