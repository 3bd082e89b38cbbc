#include "world/file/sound_hit_filter.h"

#include "world/file/world_shared_bsp.h"

const WorldPoly* world_SoundOcclusionHitFilter(const IWorldSharedBSP& world, PolyHandle handle) {
    return world.GetPoly(handle);
}
