// The OpenGL 4.5 core backend. Headless, it renders through EGL without a
// surface (Mesa's llvmpipe in tests). It renders into its own back buffer
// with the renderer's conventions: rows from the top, depth 0 to 1, pixel
// centres on whole coordinates, D3D9 winding and colours.
#pragma once

#include "platform/gfx/gfx_device.h"

namespace gfx::gl {

// Null when no GL 4.5 core context can be had.
IShell* CreateHeadlessShell();

// Tests: the device reports (and its effects validate against) lower shader
// versions than the ones it emulates, so fall-back paths can run.
void LowerShaderCaps(IDevice* device, std::uint32_t vertexShaderVersion, std::uint32_t pixelShaderVersion);

// Tests: what the device has drawn since it was made, and a hook called
// just before and just after each draw reaches GL (so a test can wrap one
// draw in a query of its own).
struct DrawCounters {
    std::uint64_t draws = 0;
    std::uint64_t primitives = 0;
};
DrawCounters GetDrawCounters(IDevice* device);
using DrawHook = void (*)(IDevice* device, bool after, void* user);
void SetDrawHook(IDevice* device, DrawHook hook, void* user);

}  // namespace gfx::gl
