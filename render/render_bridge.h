// The engine's half of the renderer bridge, as far as start-up and the
// window procedure need it. There is no renderer in this build yet: the
// bridge's "initialised" byte stays 0 until a renderer sets it, so terminating
// does nothing and restarting has nothing to restart.
#pragma once

#include <cstdint>

#include "qv_result.h"

struct RenderBridge {
    std::uint8_t initialised;  // non-zero while the renderer is up
    std::uint8_t started;      // a renderer was started since the last reset
    // The renderer's entries the client calls; null until a renderer sets them.
    void (*freeSceneResources)();
    void (*shutdownRenderer)();
    void (*freeUnusedRenderResources)();
    // The client frame's main-timer milliseconds.
    void (*updateVideoTextures)(std::uint32_t frameMs);
};

extern RenderBridge g_RenderBridge;

// Zeroes the bridge.
void r_ResetRenderBridge();
bool r_IsRendererInitialised();
// When the renderer is up: tells the client shell (event 4), releases the
// device objects and clears "initialised". Always 0.
QVResult r_TermRender();
// Starts the renderer again with the last mode; 0 on success.
QVResult r_RestartRender();
