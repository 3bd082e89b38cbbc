// The product icon, drawn in code so the executable needs no image file.
#pragma once

#include <cstdint>

inline constexpr int kWindowIconSize = 32;

// Fills size x size ARGB pixels, row by row; any size from 1 up.
void plat_DrawWindowIcon(std::uint32_t* pixels, int size);
