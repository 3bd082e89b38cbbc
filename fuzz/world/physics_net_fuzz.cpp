// A rigid body's network record from a remote server over arbitrary bytes
// (bits least significant first), read as an update, as an initial state and
// skipped. A refused record must leave the body as it was; an accepted one
// must leave it simulable.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/world/physics_fuzz_bits.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

namespace {

// Runs the same bytes through three readings: a skip without a body, an update on the first body
// and an initial state on the second. Each reading has its own reader, so all start at bit 0 and
// their verdicts can be compared. The world and the shape are shared by all inputs, while the two
// bodies are made afresh for each one, so no record inherits a body changed by an earlier input.
// Both bodies are released before the call returns, which keeps them from piling up in the shared
// world.
struct Scene {
    Scene() {
        CPhysicsSystem::Instance().Init();
        world = CPhysicsSystem::Instance().CreateWorld({-1000, -1000, -1000}, {1000, 1000, 1000});
        shape = phys_NewShape<CPhysicsBoxShape>();
        shape->Init({10, 10, 10}, 1.0f, 0, 0.0f);
    }
    ~Scene() {
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
        CPhysicsSystem::Instance().Term();
    }
    QVOwned<CPhysicsWorld> world;
    QVRef<CPhysicsBoxShape> shape;
};

// What a refused record must not change.
struct BodyState {
    explicit BodyState(const CPhysicsRigidBody& body)
        : info(body.GetFilterInfo()), layer(body.GetLayer()), flags(body.GetFlags()), friction(body.GetFriction()),
          restitution(body.GetRestitution()), inWorld(body.IsInWorld()) {
        body.GetTransform(position, rotation);
    }
    // Compares floats exactly, since an untouched body must give back identical values. A NaN
    // never equals itself, so one in any of these fields makes the states differ.
    bool operator==(const BodyState& o) const {
        return info == o.info && layer == o.layer && flags == o.flags && friction == o.friction &&
               restitution == o.restitution && inWorld == o.inWorld && position.x == o.position.x &&
               position.y == o.position.y && position.z == o.position.z && rotation.x == o.rotation.x &&
               rotation.y == o.rotation.y && rotation.z == o.rotation.z && rotation.w == o.rotation.w;
    }
    std::uint32_t info;
    std::uint8_t layer;
    std::uint8_t flags;
    float friction;
    float restitution;
    bool inWorld;
    QVVector position;
    QVRotation rotation;
};

// The restitution test needs no isfinite: a NaN fails both comparisons, and an infinity fails one
// of them.
bool Simulable(const CPhysicsRigidBody& body) {
    QVVector position;
    QVRotation rotation;
    body.GetTransform(position, rotation);
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           std::isfinite(rotation.w) && std::isfinite(body.GetFriction()) && body.GetRestitution() >= 0.0f &&
           body.GetRestitution() <= 1.0f;
}

// Traps by itself instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene scene;
    RigidBodyCreateInfo info;
    info.shape = scene.shape.Get();
    info.world = scene.world.get();
    info.collisionsEnabled = 1;
    info.layer = 4;
    info.position = {0, 100, 0};
    CPhysicsRigidBody* const bodies[2] = {CPhysicsRigidBody::Alloc(), CPhysicsRigidBody::Alloc()};
    for (CPhysicsRigidBody* const body : bodies) Check(body && body->Create(info));

    FuzzBitReader skipped(data, size);
    // The skip's verdict is the reference for both readings below, so a change to the record
    // layout has to reach the skip and the read code together.
    const bool whole = SkipRigidBodyNetState(skipped);
    for (int initial = 0; initial < 2; ++initial) {
        CPhysicsRigidBody& body = *bodies[initial];
        // Taken per body and before its read, because the first pass may already have changed the
        // other body.
        const BodyState before(body);
        FuzzBitReader reader(data, size);
        const bool applied = initial ? body.ReadNetInitial(reader) : body.ReadNetUpdate(reader, 16);
        // Skipping and reading agree on every record.
        Check(applied == whole);
        if (!applied) Check(BodyState(body) == before);
        if (applied) Check(Simulable(body));
    }
    // One step covers both bodies, including any whose record was refused, after all state
    // comparisons are done, since stepping may move them.
    scene.world->Step(1.0f / 45.0f, 1.0f / 45.0f, 1);
    for (CPhysicsRigidBody* const body : bodies) body->Release();
    return 0;
}
