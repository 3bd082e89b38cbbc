// Writes the seed corpus of fuzz_texture_anim: well-formed animations of one to
// many frames (a name used twice, a rate of 0) and a few damaged ones.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/texanim/texanim_writer.h"

static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, TexAnimFile>> seeds;
    TexAnimFile one;
    one.frames = {"textures\\a.dds"};
    seeds.emplace_back("one", one);
    TexAnimFile water;
    water.frameRate = 12;
    // water1 is listed twice, so two frames ask for the same resource.
    water.frames = {"textures\\water0.dds", "textures\\water1.dds", "textures\\water2.dds", "textures\\water1.dds"};
    seeds.emplace_back("water", water);
    TexAnimFile still = one;
    still.frameRate = 0;
    // All three offsets are 0, so three frames share the single name. frameCount is set by hand to
    // match the three offsets. The fuzz target expects a rate of at least 1 from an accepted file,
    // although 0 is stored here.
    still.offsets = std::vector<std::uint32_t>{0, 0, 0};
    still.frameCount = 3;
    seeds.emplace_back("shared_name", still);
    TexAnimFile unterminated = one;
    // The five characters end without a terminating zero.
    unterminated.nameBlock = std::vector<std::uint8_t>{'a', '.', 'd', 'd', 's'};
    seeds.emplace_back("unterminated", unterminated);
    TexAnimFile outside = water;
    // One offset for each of the four frames. The names need about 4 * 20 = 80 bytes with their
    // terminators, so 4000 points far past them.
    outside.offsets = std::vector<std::uint32_t>{0, 4000, 0, 0};
    seeds.emplace_back("offset_outside", outside);
    for (const auto& [name, file] : seeds) {
        if (!fuzz_WriteSeedFile(folder, name + ".TxAnm00", texanim_Write(file))) {
            std::fprintf(stderr, "seed_texture_anim: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
