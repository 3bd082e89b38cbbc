// Compression of A8R8G8B8 pixels into the block formats. The encoder aims at
// the least weighted squared error per block, not at speed: it is for tools
// and conversions, never per frame.
#pragma once

#include <cstdint>

#include "render/image/pixel_format.h"

enum class DXTAlphaMode : std::uint32_t { None = 0, Explicit = 1, Interpolated = 2 };

// Colour weights of the error measure (red, green, blue).
inline constexpr double kDXTWeightRed = 0.3086;
inline constexpr double kDXTWeightGreen = 0.6094;
inline constexpr double kDXTWeightBlue = 0.0820;

// The source must be A8R8G8B8 and the destination a block format; blocks are
// written row by row at the destination format's pitch. Blocks at the right
// and bottom edges of sides that are not multiples of 4 are padded with the
// nearest edge texels.
bool r_EncodeBlocks(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                    const std::uint8_t* source, std::uint32_t sourcePitch, const CPixelFormat& destinationFormat,
                    std::uint8_t* destination);
void r_EncodeDXN(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint8_t* destination);
void r_EncodeDXT(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint8_t* destination, DXTAlphaMode alphaMode);

// One block of 16 texels (0xAARRGGBB, row by row).
void r_EncodeDXNBlock(const std::uint32_t texels[16], std::uint8_t block[16]);
void r_EncodeDXTBlock(const std::uint32_t texels[16], DXTAlphaMode alphaMode, std::uint8_t* block);
