/*
 * Lets only world models occlude sound, null counting as none, and looks up the polygon a hit
 * names.
 */
#include "world/file/sound_hit_filter.h"

#include "objects/base/qv_object.h"
#include "world/file/world_shared_bsp.h"

bool world_IsSoundOccluder(const CQVObject* object) { return object && object->GetType() == OBJTYPE_WORLDMODEL; }

const WorldPoly* world_SoundOcclusionHitFilter(const IWorldSharedBSP& world, PolyHandle handle) {
    return world.GetPoly(handle);
}
