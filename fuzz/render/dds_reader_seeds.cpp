// Writes the seed corpus of fuzz_dds_reader: every pixel kind in 2D, cube and
// volume shapes, with chains longer than the reader keeps; each below 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/dds/dds_fixture.h"

// Builds a table of small textures, makes a fixture from each row, serialises it and writes it as
// a .dds seed. A row describes its pixels either by a fourCC, with no bit count and empty masks,
// or by a bit count and four channel masks with a zero fourCC. The first seed that is too large or
// cannot be written ends the run with 1.
static int WriteSeeds(const std::string& folder) {
    // Masks run red, green, blue, alpha; rgb565 has 5, 6 and 5 bits and no alpha.
    const std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::uint32_t rgb565[4] = {0xF800u, 0x07E0u, 0x001Fu, 0};
    const std::uint32_t alpha8[4] = {0, 0, 0, 0xFFu};
    const std::uint32_t none[4] = {};
    struct Seed {
        const char* name;
        std::uint32_t fourCC, bits;
        const std::uint32_t* masks;
        DDSFixtureKind kind;
        std::uint32_t width, height, depth, levels;
    };
    // Most rows carry the full chain down to one texel: 32x16 needs 6 levels (32, 16, 8, 4, 2, 1).
    // The 12x6 image stops at 3, and its height of 6 leaves a partly filled row of 4x4 blocks.
    const Seed seeds[] = {
        {"dxt1_2d", 0x31545844u, 0, none, DDSFixtureKind::Texture2D, 32, 16, 1, 6},
        {"dxt3_cube", 0x33545844u, 0, none, DDSFixtureKind::Cube, 8, 8, 1, 4},
        {"dxt5_2d_odd", 0x35545844u, 0, none, DDSFixtureKind::Texture2D, 12, 6, 1, 3},
        {"dxn_2d", 0x204E5844u, 0, none, DDSFixtureKind::Texture2D, 16, 16, 1, 1},
        {"dxt1_volume", 0x31545844u, 0, none, DDSFixtureKind::Volume, 8, 8, 4, 4},
        {"argb_2d", 0, 32, argb, DDSFixtureKind::Texture2D, 16, 8, 1, 5},
        {"rgb565_cube", 0, 16, rgb565, DDSFixtureKind::Cube, 4, 4, 1, 3},
        {"rgb24_volume", 0, 24, argb, DDSFixtureKind::Volume, 5, 3, 3, 3},
        {"a8_2d", 0, 8, alpha8, DDSFixtureKind::Texture2D, 9, 7, 1, 4},
    };
    for (const Seed& seed : seeds) {
        const DDSFixture fixture = dds_MakeFixture(seed.fourCC, seed.bits, seed.masks, seed.kind, seed.width, seed.height,
                                                   seed.depth, seed.levels, 11);
        const std::vector<std::uint8_t> bytes = dds_WriteFixture(fixture);
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, std::string(seed.name) + ".dds", bytes)) {
            std::fprintf(stderr, "seed_dds_reader: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
