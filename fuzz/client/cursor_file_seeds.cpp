// Writes the seed corpus of fuzz_cursor_file: every depth, small and odd
// sizes, several images in one file, a 32-bit image without alpha.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/cursor/cursor_writer.h"

// Builds each seed's images, encodes them and writes them as name.cur, stopping at the first
// failure; seeds written before it stay.
static int WriteSeeds(const std::string& folder) {
    struct Seed {
        const char* name;
        std::vector<CursorFileImage> images;
    };
    CursorFileImage opaque32 = cursor_MakeTestImage(6, 6, 32, 9);
    // Clears the top byte, the alpha, and keeps the colour bits, giving a 32-bit image whose alpha
    // is zero throughout.
    for (std::uint32_t& pixel : opaque32.pixels) pixel &= 0xFFFFFF;
    // The odd widths exercise row padding, as bitmap rows are padded to 4 bytes: 7 pixels at 4
    // bits take 28 bits, and 5 at 24 bits take 15 bytes.
    const Seed seeds[] = {
        {"mono", {cursor_MakeTestImage(16, 16, 1, 1)}},
        {"nibbles_odd", {cursor_MakeTestImage(7, 5, 4, 2)}},
        {"palette", {cursor_MakeTestImage(12, 12, 8, 3)}},
        {"rgb_odd", {cursor_MakeTestImage(5, 3, 24, 4)}},
        {"argb", {cursor_MakeTestImage(16, 16, 32, 5)}},
        {"argb_without_alpha", {opaque32}},
        {"two_images", {cursor_MakeTestImage(8, 8, 8, 6), cursor_MakeTestImage(4, 4, 24, 7)}},
        {"single_pixel", {cursor_MakeTestImage(1, 1, 1, 8)}},
    };
    for (const Seed& seed : seeds) {
        const std::vector<std::uint8_t> bytes = cursor_WriteFile(seed.images);
        // An empty encoding counts as a failure, and a seed must stay under 8,192 bytes.
        if (bytes.empty() || bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, std::string(seed.name) + ".cur", bytes)) {
            std::fprintf(stderr, "seed_cursor_file: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
