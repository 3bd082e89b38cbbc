// Bit counts of the device formats, as the renderer's rules and the game
// (through BitDepth) see them.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_codes.h"

// Bits per pixel; 0 for a format without a size here (block formats too).
std::uint32_t r_GetFormatBitsPerPixel(std::uint32_t format);
// Depth and stencil bits of a depth format; 0 and 0 for anything else.
void r_GetDepthStencilBits(std::uint32_t format, std::uint32_t* depthBits, std::uint32_t* stencilBits);
