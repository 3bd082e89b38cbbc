// Writes the seed corpus of fuzz_texr_reader: texture files around 2D, cube
// and volume images of block and RGB formats, with skip bytes set; each
// below 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/dds/dds_fixture.h"
#include "tools/texture/texr_writer.h"

static int WriteSeeds(const std::string& folder) {
    // Each mask covers one whole byte of the 32-bit pixel. They do not overlap and together fill
    // all 32 bits.
    const std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::uint32_t none[4] = {};
    struct Seed {
        const char* name;
        // A format is given either by fourCC with bits 0 and empty masks, or by bits and masks
        // with fourCC 0. The code is stored with its first character in the lowest byte:
        // 0x31545844 holds 44 58 54 31, which reads DXT1.
        std::uint32_t fourCC, bits;
        const std::uint32_t* masks;
        DDSFixtureKind kind;
        std::uint32_t width, height, depth, levels;
        std::uint8_t skips[3];
    };
    // Three seeds carry a full mip chain: 32x16 halves through 16, 8, 4 and 2 to 1, which makes 6
    // levels. The cube stops at 2 of the 4 levels that 8x8 allows.
    const Seed seeds[] = {
        {"dxt1_2d", 0x31545844u, 0, none, DDSFixtureKind::Texture2D, 32, 16, 1, 6, {2, 1, 0}},
        {"dxt5_cube", 0x35545844u, 0, none, DDSFixtureKind::Cube, 8, 8, 1, 2, {1, 0, 0}},
        {"argb_2d", 0, 32, argb, DDSFixtureKind::Texture2D, 16, 8, 1, 5, {3, 2, 1}},
        {"argb_volume", 0, 32, argb, DDSFixtureKind::Volume, 4, 4, 4, 3, {0, 0, 0}},
    };
    for (const Seed& seed : seeds) {
        TexrFile file;
        for (int i = 0; i < 3; ++i) file.skips[i] = seed.skips[i];
        file.dds = dds_WriteFixture(dds_MakeFixture(seed.fourCC, seed.bits, seed.masks, seed.kind, seed.width,
                                                    seed.height, seed.depth, seed.levels, 5));
        const std::vector<std::uint8_t> bytes = texr_Write(file);
        // The size is tested first, so a texture that is too large is never written.
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, std::string(seed.name) + ".texr", bytes)) {
            std::fprintf(stderr, "seed_texr_reader: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
