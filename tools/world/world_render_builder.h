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

#include "tools/world/client_world_writer.h"
#include "tools/world/world_writer.h"

// `materials` are the names the polygons' material indices point into.
RenderSectionSource BuildWorldRenderSection(const WorldDesc& world, const std::vector<std::string>& materials,
                                            const SectorsSource& sectors);

// The client part: that section, and the sectors, each naming its node.
ClientWorldDesc MakeRenderedClientWorld(const WorldDesc& world, const std::vector<std::string>& materials,
                                        SectorsSource sectors);
