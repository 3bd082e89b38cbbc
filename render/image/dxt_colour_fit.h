// The colour half of the DXT block encoders.
#pragma once

#include <cstdint>

// An 8-byte colour block for 16 texels (0xAARRGGBB; alpha is ignored).
// Without the three-colour form (DXT3, DXT5) every block uses four colours.
void r_EncodeColourBlock(const std::uint32_t texels[16], bool allowThreeColours, std::uint8_t block[8]);
