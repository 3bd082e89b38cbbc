// The renderer's part of the client world, reached from below the renderer:
// whoever owns the renderer (the client) installs these. Until then a client
// world file cannot load, since nothing can read its render section, and
// freeing does nothing. Main thread only.
#pragma once

#include <cstdint>

#include "qv_stream.h"

struct WorldRenderHooks {
    // Reads exactly the render section at the stream's position; non-zero
    // when it was read.
    std::uint32_t (*loadWorldRenderData)(IInStream& stream) = nullptr;
    // Both harmless when nothing is loaded.
    void (*freeWorldRenderData)() = nullptr;
    void (*freeUnusedRenderResources)() = nullptr;
    // The node count of the main render BSP just read, for checking the
    // sectors' node indices.
    std::uint32_t (*mainRenderNodeCount)() = nullptr;
};

// A default-made table removes the hooks.
void world_SetRenderHooks(const WorldRenderHooks& hooks);
const WorldRenderHooks& world_GetRenderHooks();
