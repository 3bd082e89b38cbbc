// JPEG files over libjpeg-turbo.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kJpegDefaultQuality = 90;

// Rows of B, G, R, A bytes, top first, tightly packed (alpha is dropped);
// false when the library refuses (out is then empty).
bool jpeg_EncodeBGRA(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int quality,
                     std::vector<std::uint8_t>* out);
