// The shape-record factory over arbitrary bytes: any input gives a shape or
// null, and nothing leaks. A shape that loads must also survive being
// simulated, dynamic and fixed, since world and model files build bodies
// from their records.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/physics/physics_shape.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_array.h"
#include "world/physics/shape_primitives.h"

namespace {

// Reads the input as a single shape, simulates it as a moving and a fixed body, and then reads the
// same bytes again as a shape array. World and floor persist across inputs, while the shape and
// its two bodies last for one input only. Reference counts tie the stages together: the local
// reference must be the sole one after loading, and again once both bodies are gone.
struct Scene {
    Scene() {
        CPhysicsSystem::Instance().Init();
        world = CPhysicsSystem::Instance().CreateWorld({-1000, -1000, -1000}, {1000, 1000, 1000});
        floorShape = phys_NewShape<CPhysicsBoxShape>();
        floorShape->Init({1000, 10, 1000}, 0.0f, 0, 0.0f);
        floor = Make(floorShape.Get(), true);
    }
    // The floor body belongs to the world, so it is released before the world, and the system
    // shuts down after both.
    ~Scene() {
        if (floor) floor->Release();
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
        CPhysicsSystem::Instance().Term();
    }
    // Gives a body the caller must release, or null when allocation or creation fails; a body that
    // could not be created is released here. Fixed bodies sit at height -10 and moving ones at 20.
    CPhysicsRigidBody* Make(CPhysicsShape* shape, bool fixed) {
        CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
        RigidBodyCreateInfo info;
        info.shape = shape;
        info.world = world.get();
        info.fixed = fixed ? 1 : 0;
        info.collisionsEnabled = 1;
        info.layer = 4;
        info.position = {0, fixed ? -10.0f : 20.0f, 0};
        if (body && !body->Create(info)) {
            body->Release();
            return nullptr;
        }
        return body;
    }
    QVOwned<CPhysicsWorld> world;
    QVRef<CPhysicsBoxShape> floorShape;
    CPhysicsRigidBody* floor = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene scene;
    {
        BytesInStream stream(data, size);
        const PhysicsShapeRef shape = CPhysicsShape::CreateFromStream(*stream);
        if (shape && shape->GetRefCount() != 1) __builtin_trap();
        if (shape) {
            CPhysicsRigidBody* const moving = scene.Make(shape.Get(), false);
            CPhysicsRigidBody* const still = scene.Make(shape.Get(), true);
            // Runs even if one or both bodies could not be made, since a loaded shape may still be
            // refused by body creation.
            scene.world->Step(1.0f / 45.0f, 1.0f / 45.0f, 1);
            if (moving) moving->Release();
            if (still) still->Release();
            // A count above 1 here means a body, or the world, kept its reference after release.
            if (shape->GetRefCount() != 1) __builtin_trap();
        }
    }
    {
        // A new stream starts again at byte 0, so the array does not depend on how much the shape
        // read consumed. The result is ignored, as a refusal is equally valid.
        BytesInStream stream(data, size);
        CPhysicsShapeArray array;
        array.Load(*stream);
    }
    return 0;
}
