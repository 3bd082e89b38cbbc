// Conversion of pixels between any two formats.
#pragma once

#include <cstdint>

#include "render/image/pixel_format.h"

// Uncompressed channels are rescaled by integer division; a channel the
// source lacks (alpha included) becomes 0. Block formats are decoded or
// encoded through A8R8G8B8. False when memory for a temporary runs out or
// a format cannot be converted.
bool r_ConvertPixels(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                     const std::uint8_t* source, std::uint32_t sourcePitch, const CPixelFormat& destinationFormat,
                     std::uint8_t* destination, std::uint32_t destinationPitch);
