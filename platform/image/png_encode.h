// PNG files over libpng.
#pragma once

#include <cstdint>
#include <vector>

// 8-bit RGBA from rows of B, G, R, A bytes, top first, tightly packed;
// false when the library refuses (out is then empty).
bool png_EncodeBGRA(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>* out);
