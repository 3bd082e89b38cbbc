// Writes the seed corpus of the world-file fuzzer: small whole worlds from
// the world writer, each under the fuzz run's 8 KiB input limit.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/box_world.h"

// Exit codes tell the outcomes apart: 2 for a wrong argument count, 1 for an oversized seed or a
// failed write, 0 when the whole table was written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    WorldDesc empty;
    WorldDesc withAssets = MakeBoxWorld(1, 2);
    withAssets.assets = SampleAssetSource();
    WorldDesc convex = MakeBoxWorld(2, 0);
    // Needs the second model to exist, which is why this world is made with two boxes rather than
    // one.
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
            std::fprintf(stderr, "%s: seed %s is %zu bytes\n", argv[0], seed.name, bytes.size());
            return 1;
        }
        // The short circuit skips later writes once one has failed, yet those seeds are still
        // built and checked for size.
        ok = ok && fuzz_WriteSeedFile(folder, seed.name, bytes);
    }
    return ok ? 0 : 1;
}
