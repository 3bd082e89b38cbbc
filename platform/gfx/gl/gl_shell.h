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

}  // namespace gfx::gl
