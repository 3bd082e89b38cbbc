// A model's saved physics state over arbitrary bytes. A refused record must
// leave every body and the weight set as they were; a loaded one must step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/objects/model_physics_scene.h"
#include "world/physics/rigid_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ModelPhysicsScene scene;
    CModelPhysics& physics = scene.physics;
    QVVector before[2];
    QVRotation turned[2];
    for (std::uint32_t p = 0; p < 2; ++p) physics.GetBody(p)->GetTransform(before[p], turned[p]);
    const std::int32_t setBefore = physics.GetPhysicsWeightSet();
    BytesInStream stream(data, size);
    if (!physics.Load(*stream)) {
        if (physics.GetPhysicsWeightSet() != setBefore) __builtin_trap();
        for (std::uint32_t p = 0; p < 2; ++p) {
            QVVector now;
            QVRotation rotation;
            physics.GetBody(p)->GetTransform(now, rotation);
            // Bit for bit: an earlier record may have sent a body to NaN.
            if (std::memcmp(&now, &before[p], sizeof(now)) != 0) __builtin_trap();
        }
        return 0;
    }
    scene.world->Step(1.0f / 60.0f, 1.0f / 45.0f, 2);
    for (std::uint32_t p = 0; p < 2; ++p) {
        CPhysicsRigidBody* const body = physics.GetBody(p);
        if (!body->IsInWorld()) scene.world->GetKitWorld()->AddBody(body->GetKitBody()->shared_from_this());
    }
    return 0;
}
