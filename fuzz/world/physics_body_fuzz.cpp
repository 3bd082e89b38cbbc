// A saved collision filter followed by a saved rigid body, as a saved game
// holds them, over arbitrary bytes. A refused record must leave the filter
// and the body as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

namespace {

// Feeds one input to the filter and then to the body, both from the same stream, so the body
// record begins where the filter record ended. The scene is built for the first input and kept for
// the rest of the run, so an accepted record changes what the next input starts from. The checks
// therefore compare with values sampled just before each load, not with the values used at
// creation. Teardown releases the body first, then the world, and shuts the physics system down
// last.
struct Scene {
    Scene() {
        CPhysicsSystem::Instance().Init();
        world = CPhysicsSystem::Instance().CreateWorld({-1000, -1000, -1000}, {1000, 1000, 1000});
        shape = phys_NewShape<CPhysicsBoxShape>();
        shape->Init({10, 10, 10}, 1.0f, 0, 0.0f);
        body = CPhysicsRigidBody::Alloc();
        RigidBodyCreateInfo info;
        info.shape = shape.Get();
        info.world = world.get();
        info.collisionsEnabled = 1;
        info.layer = 4;
        body->Create(info);
    }
    ~Scene() {
        body->Release();
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
        CPhysicsSystem::Instance().Term();
    }
    QVOwned<CPhysicsWorld> world;
    QVRef<CPhysicsBoxShape> shape;
    CPhysicsRigidBody* body = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene scene;
    BytesInStream stream(data, size);
    CPhysicsCollisionFilter* const filter = scene.world->GetFilter();
    // Mask 7 and the next system group are the two filter values sampled, so the refusal check
    // below covers just these.
    const std::uint32_t maskBefore = filter->GetMask(7);
    const std::uint32_t groupBefore = filter->GetNextSystemGroup();
    if (!scene.world->RestoreFilter(*stream)) {
        if (filter->GetMask(7) != maskBefore || filter->GetNextSystemGroup() != groupBefore) __builtin_trap();
        return 0;
    }
    // Sampled after the filter has been restored: a refused body is held only to its own state,
    // and the new filter stays in place.
    const std::uint32_t infoBefore = scene.body->GetFilterInfo();
    const std::uint32_t motionBefore = scene.body->GetMotionType();
    if (!scene.body->Load(*stream)) {
        if (scene.body->GetFilterInfo() != infoBefore || scene.body->GetMotionType() != motionBefore) __builtin_trap();
        return 0;
    }
    // A loaded body must step without trouble.
    scene.world->Step(1.0f / 60.0f, 1.0f / 45.0f, 2);
    // The scene outlives this call, so a body found outside the world after the step is added back
    // for the next input.
    if (!scene.body->IsInWorld()) scene.world->GetKitWorld()->AddBody(scene.body->GetKitBody()->shared_from_this());
    return 0;
}
