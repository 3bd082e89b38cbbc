// Writes the seed corpus of the world-file fuzzer: small whole worlds from
// the world writer, each under the fuzz run's 8 KiB input limit.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/box_world.h"

static int WriteSeeds(const std::string& folder) {
    WorldDesc empty;
    WorldDesc withAssets = MakeBoxWorld(1, 2);
    withAssets.assets = SampleAssetSource();
    WorldDesc convex = MakeBoxWorld(2, 0);
    convex.models[1].shape = WorldShapeKind::kConvex;
    const struct {
        const char* name;
        WorldDesc world;
    } seeds[] = {
        {"empty", empty},
        {"main_only", MakeBoxWorld(0)},
        {"three_boxes", MakeBoxWorld(3)},
        {"assets", withAssets},
        {"convex", convex},
    };
    bool ok = true;
    for (const auto& seed : seeds) {
        const std::vector<std::uint8_t> bytes = WriteWorldFile(seed.world);
        if (bytes.size() > 8192) {
            std::fprintf(stderr, "seed_world_file: seed %s is %zu bytes\n", seed.name, bytes.size());
            return 1;
        }
        ok = ok && fuzz_WriteSeedFile(folder, seed.name, bytes);
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
