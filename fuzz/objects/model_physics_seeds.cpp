// Writes the model physics fuzzer's seed corpus: the scene's saved state
// with and without its weight set, and after the ragdoll fell a while.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/objects/model_physics_scene.h"
#include "fuzz/support/seed_file.h"
#include "tests/support/byte_out_stream.h"

namespace {

bool Save(const std::string& folder, const std::string& name, const CModelPhysics& physics) {
    ByteOutStream stream;
    return physics.Save(stream) && fuzz_WriteSeedFile(folder, name, stream.Bytes());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    ModelPhysicsScene scene;
    bool ok = Save(argv[1], "resting", scene.physics);
    ok = ok && scene.physics.SetPhysicsWeightSet(0) && Save(argv[1], "weight_set", scene.physics);
    for (int i = 0; i < 30; ++i) scene.world->Step(1.0f / 60.0f, 1.0f / 45.0f, 2);
    ok = ok && Save(argv[1], "fallen", scene.physics);
    return ok ? 0 : 1;
}
