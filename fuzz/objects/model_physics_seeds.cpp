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

static int WriteSeeds(const std::string& folder) {
    ModelPhysicsScene scene;
    bool ok = Save(folder, "resting", scene.physics);
    ok = ok && scene.physics.SetPhysicsWeightSet(0) && Save(folder, "weight_set", scene.physics);
    for (int i = 0; i < 30; ++i) scene.world->Step(1.0f / 60.0f, 1.0f / 45.0f, 2);
    ok = ok && Save(folder, "fallen", scene.physics);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
