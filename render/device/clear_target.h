// Clearing the current render target, whole or in part.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

// Flag bit 0 clears colour, bit 1 depth, bit 2 stencil (only when the depth
// format has stencil bits). A rectangle that covers the whole target, or
// none, clears everything. The viewport is kept. Nothing without a device.
void ClearRenderTargetRect(const gfx::Rect* rect, std::uint32_t flags, gfx::Color colour);
// The same on a given device with its depth-stencil format.
void ClearTargetRect(gfx::IDevice* device, gfx::Format depthFormat, const gfx::Rect* rect, std::uint32_t flags,
                     gfx::Color colour);
