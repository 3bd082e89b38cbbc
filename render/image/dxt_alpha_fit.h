// The alpha halves of the block encoders: DXN channels, DXT3 explicit alpha
// and the DXT5 interpolated-alpha fit.
#pragma once

#include <cstdint>

// An interpolated-alpha block (8 bytes) for 16 channel values, endpoints
// max and min with nearest indices (DXN).
void r_EncodeMinMaxAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]);
// Explicit 4-bit alphas (DXT3), rounded.
void r_EncodeExplicitAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]);
// The least-squares fit over the candidate palettes (DXT5).
void r_EncodeInterpolatedAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]);
