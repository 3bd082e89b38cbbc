// Sizes of the device formats, for lock memory and uploads.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_codes.h"

namespace gfx {

bool IsBlockFormat(Format format);
bool IsDepthFormat(Format format);
bool HasStencil(Format format);
// Bytes per pixel, or per 4 x 4 block; 0 for unknown formats.
std::uint32_t FormatBytes(Format format);
std::uint32_t SurfacePitch(Format format, std::uint32_t width);
std::uint32_t SurfaceRows(Format format, std::uint32_t height);
std::uint64_t SurfaceBytes(Format format, std::uint32_t width, std::uint32_t height);
// A full chain to 1 x 1 (x 1).
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height, std::uint32_t depth);
constexpr std::uint32_t MipSide(std::uint32_t side, std::uint32_t level) {
    const std::uint32_t value = level < 32 ? side >> level : 0;
    return value ? value : 1;
}

}  // namespace gfx
