// Decoding of the block formats to A8R8G8B8 (pixels as 0xAARRGGBB).
#pragma once

#include <cstdint>

#include "render/image/pixel_format.h"

// The eight alpha values of an interpolated-alpha block (DXT5 alpha, DXN).
void r_BuildAlphaPalette(std::uint8_t a0, std::uint8_t a1, std::uint8_t palette[8]);
// The four colours of a colour block. Without the three-colour form (DXT3,
// DXT5: the hardware always interpolates four colours) the endpoint order
// does not matter; palette alpha is 255 for DXT1, else 0.
void r_BuildColourPalette(std::uint16_t c0, std::uint16_t c1, PixelKind kind, std::uint32_t palette[4]);
// One 4 x 4 block, texels row by row.
void r_DecodeBlock(PixelKind kind, const std::uint8_t* block, std::uint32_t texels[16]);
// A level of width x height; blocks at the right and bottom edges are
// clipped to the level. False for a source that is not a block format.
bool r_DecodeBlocks(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                    const std::uint8_t* source, std::uint32_t sourcePitch, std::uint8_t* destination,
                    std::uint32_t destinationPitch);
