// The renderer's part of the client world, as far as this build has one: no
// render objects exist yet, so a client world's render section may hold
// none. The section is read through to its end (its RenderBsps, their sector
// nodes and sky polygons) so that the sectors block after it is in place,
// and nothing of it is kept.
#pragma once

#include <cstdint>

#include "qv_stream.h"

// Non-zero when the section was read. Refused: a cut section, render
// objects, world blocks (they name render objects), a main index out of
// range, and nodes, sky polygons or sky vertices beyond the header's totals.
std::uint32_t r_LoadWorldRenderData(IInStream& stream);
// Nothing is kept, so there is nothing to free.
void r_FreeWorldRenderData();
void r_FreeUnusedRenderResources();
// Hands the three to the client world.
void r_InstallWorldRenderHooks();
