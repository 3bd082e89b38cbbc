// The render geometry of a compiled world, for its client part: every
// drawn polygon of a world model becomes triangles of an inline render
// block. The main world model's polygons are cut by the faces of the
// sectors' boxes, and each part goes to the sector holding its centre (or
// the nearest one), so no part is drawn with a sector it is not in, and a
// corner of one polygon inside another's edge becomes a corner of that edge
// too, so no crack opens along it; one render object per sector with a piece
// per material, and each piece one world block entry of that sector's node;
// every other world model keeps its polygons in its own space, in one node
// of its own RenderBsp, at its BSP index.
#pragma once

#include <string>
#include <vector>

#include "tools/mesh/shadow_volume_builder.h"
#include "tools/world/client_world_writer.h"
#include "tools/world/world_writer.h"

// Shadow-volume geometry of one world model, in that model's own space,
// drawn when "LODShadows" reaches level - 1 (level 1 and up).
struct ShadowCasterSource {
    std::uint32_t model = 0;
    std::uint32_t level = 1;
    ShadowVolumeMesh volume;
};

// The material every world shadow block is drawn with.
inline constexpr const char* kWorldShadowMaterial = "engine\\ShadowVolume.Mat00";

// `materials` are the names the polygons' material indices point into.
// Shadow casters become shadow blocks: per node one more render object of
// the rigid shadow material, a piece and a block entry per caster.
RenderSectionSource BuildWorldRenderSection(const WorldDesc& world, const std::vector<std::string>& materials,
                                            const SectorsSource& sectors,
                                            const std::vector<ShadowCasterSource>& shadows = {});

// The client part: that section, and the sectors, each naming its node.
ClientWorldDesc MakeRenderedClientWorld(const WorldDesc& world, const std::vector<std::string>& materials,
                                        SectorsSource sectors, const std::vector<ShadowCasterSource>& shadows = {});
