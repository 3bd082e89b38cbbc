// Writes cursor files (".cur") as the engine's cursor reader takes them: a
// directory of images with their hot spots, each image an uncompressed
// bottom-up bitmap followed by its 1-bit mask.
#pragma once

#include <cstdint>
#include <vector>

struct CursorFileImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hotX = 0;
    std::uint32_t hotY = 0;
    std::uint32_t bits = 32;  // 1, 4, 8, 24 or 32
    // 0x00RRGGBB entries, for 8 bits and less; written as given (its size is
    // the file's colour count).
    std::vector<std::uint32_t> palette;
    // Top row first: palette indices for 8 bits and less, else 0xAARRGGBB
    // (the alpha is written at 32 bits only).
    std::vector<std::uint32_t> pixels;
    // Top row first: non-zero where the pixel is transparent.
    std::vector<std::uint8_t> mask;
};

// The file's bytes; empty when an image does not fit the format (a side of
// 0 or above 256, a depth it has not, pixels or mask of the wrong size, an
// index beyond the palette or a palette too large for the depth).
std::vector<std::uint8_t> cursor_WriteFile(const std::vector<CursorFileImage>& images);

// An image with a pattern of its own for each seed, a transparent corner in
// its mask and, at 8 bits and less, a full palette.
CursorFileImage cursor_MakeTestImage(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                     std::uint32_t seed);

// The colours the engine's reader must give for the image (0xAARRGGBB, top
// row first; transparent pixels 0).
std::vector<std::uint32_t> cursor_ExpectedPixels(const CursorFileImage& image);
