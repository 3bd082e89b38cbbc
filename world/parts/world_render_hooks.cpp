/*
 * Holds one table for the whole program, with each hook null at first.
 */
#include "world/parts/world_render_hooks.h"

namespace {

WorldRenderHooks g_renderHooks;

}  // namespace

void world_SetRenderHooks(const WorldRenderHooks& hooks) { g_renderHooks = hooks; }

const WorldRenderHooks& world_GetRenderHooks() { return g_renderHooks; }
