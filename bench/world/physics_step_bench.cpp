// 1,000 boxes and spheres dropped on a floor, 300 frames of 1/60 s, through
// CPhysicsWorld::Step (rate 45, at most 2 substeps), against the same scene
// stepped with Bullet directly: same shapes, masses, materials, damping and
// substeps. The goal is at most 1.1 times the direct loop's time.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

namespace {

// Runs the same pile of falling boxes and spheres through the engine's physics world and through
// Bullet itself, and compares the times. Each iteration builds a new scene with the timer paused,
// since bodies that had already settled would make a different load, and then times the 300
// frames. Both sides take their starting places from StartOf; the engine's lengths are the metres
// times 100. The awake and meanHeight counters let a reader see whether both scenes ended alike.
constexpr int kBodies = 1000;
constexpr int kFrames = 300;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kRow = 10;  // bodies per row and column of a layer
constexpr float kHalf = 0.2f;    // metres
constexpr float kSpacing = 0.6f;
constexpr float kMass = 10.0f;

// Body i's start, in metres above a floor whose top is at 0.
btVector3 StartOf(int i) {
    // Layers of 100 bodies, ten of them: body 237 is in layer 2, column 7, row 3, so it starts at
    // (1.2, 2.2, -1.2). Bodies are 0.4 across at a spacing of 0.6, so none touch at the start.
    const int layer = i / (kRow * kRow);
    const int inLayer = i % (kRow * kRow);
    return {(inLayer % kRow - kRow / 2) * kSpacing, 1.0f + layer * kSpacing, (inLayer / kRow - kRow / 2) * kSpacing};
}

void BM_EngineWorldStep(benchmark::State& state) {
    CPhysicsSystem::Instance().Init();
    for (auto _ : state) {
        state.PauseTiming();
        QVOwned<CPhysicsWorld> world = CPhysicsSystem::Instance().CreateWorld({-5000, -5000, -5000}, {5000, 5000, 5000});
        QVRef<CPhysicsBoxShape> floorShape = phys_NewShape<CPhysicsBoxShape>();
        floorShape->Init({5000, 100, 5000}, 0.0f, 0, 0.0f);
        QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
        box->Init({kHalf * 100, kHalf * 100, kHalf * 100}, kMass, 0, 0.0f);
        QVRef<CPhysicsSphereShape> sphere = phys_NewShape<CPhysicsSphereShape>();
        sphere->Init(kHalf * 100, kMass, 0);
        std::vector<CPhysicsRigidBody*> bodies;
        RigidBodyCreateInfo info;
        info.world = world.get();
        info.collisionsEnabled = 1;
        info.layer = 2;
        info.fixed = 1;
        info.shape = floorShape.Get();
        info.position = {0, -100, 0};
        // The floor goes into the same list as the falling bodies, on both sides, so the mean
        // height is taken over 1001 bodies.
        bodies.push_back(CPhysicsRigidBody::Alloc());
        bodies.back()->Create(info);
        info.fixed = 0;
        info.layer = 4;
        for (int i = 0; i < kBodies; ++i) {
            const btVector3 p = StartOf(i) * 100.0f;
            info.position = {p.x(), p.y(), p.z()};
            info.shape = (i % 2) ? static_cast<CPhysicsShape*>(sphere.Get()) : box.Get();
            bodies.push_back(CPhysicsRigidBody::Alloc());
            bodies.back()->Create(info);
        }
        const float fixed = PhysicsFixedStep(kPhysicsDefaultUpdateRate);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) world->Step(kFrameTime, fixed, kPhysicsDefaultMaxSteps);
        state.PauseTiming();
        // How the scene ended, to compare with the direct loop's.
        int awake = 0;
        double height = 0;
        for (CPhysicsRigidBody* body : bodies) {
            awake += body->IsActive() ? 1 : 0;
            height += body->GetCenterOfMass().y / 100.0;
        }
        state.counters["awake"] = awake;
        state.counters["meanHeight"] = height / static_cast<double>(bodies.size());
        for (CPhysicsRigidBody* body : bodies) body->Release();
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
        state.ResumeTiming();
    }
    CPhysicsSystem::Instance().Term();
}

// The same law of damping the engine's bodies use.
btScalar Damping(float d) { return static_cast<btScalar>(1.0 - std::exp(-static_cast<double>(d))); }

void BM_BulletDirectStep(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        // The world keeps pointers to the four objects above. Locals are destroyed in reverse
        // order, so it goes before them.
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity({0, -9.8f, 0});
        btBoxShape floorShape({50, 1, 50});
        floorShape.setMargin(0);
        btBoxShape box({kHalf, kHalf, kHalf});
        // Takes away Bullet's default margin of 0.04. The sphere needs no such line, since its
        // radius serves as its margin.
        box.setMargin(0);
        btSphereShape sphere(kHalf);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        // Mass 0 makes the body static in Bullet. With no motion state, its place comes from
        // m_startWorldTransform.
        btRigidBody::btRigidBodyConstructionInfo floorInfo(0, nullptr, &floorShape);
        floorInfo.m_startWorldTransform.setOrigin({0, -1, 0});
        floorInfo.m_friction = 0.5f;
        floorInfo.m_restitution = 0.4f;
        bodies.push_back(std::make_unique<btRigidBody>(floorInfo));
        world.addRigidBody(bodies.back().get());
        // Moments of a solid cube and a solid sphere about their centres, so one value does for
        // all three axes: 10 / 3 * 2 * 0.04 is about 0.267, and 0.4 * 10 * 0.04 is 0.16.
        const btScalar boxMoment = kMass / 3.0f * 2.0f * kHalf * kHalf;
        const btScalar sphereMoment = 0.4f * kMass * kHalf * kHalf;
        for (int i = 0; i < kBodies; ++i) {
            const bool isSphere = i % 2;
            const btScalar moment = isSphere ? sphereMoment : boxMoment;
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, isSphere ? static_cast<btCollisionShape*>(&sphere) : &box,
                                                          {moment, moment, moment});
            info.m_startWorldTransform.setOrigin(StartOf(i));
            info.m_friction = 0.5f;
            info.m_restitution = 0.4f;
            // Bullet scales velocity by (1 - damping) to the power of the time step, so 1 -
            // exp(-0.4), about 0.33, leaves exp(-0.4) of the speed after one second.
            info.m_linearDamping = Damping(0.4f);
            info.m_angularDamping = Damping(0.5f);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
        state.ResumeTiming();
        // With a maximum of 0 substeps Bullet takes each call as one step of the whole 1/60 s and
        // does not split it into fixed steps.
        for (int frame = 0; frame < kFrames; ++frame) world.stepSimulation(kFrameTime, 0);
        state.PauseTiming();
        int awake = 0;
        double height = 0;
        for (const auto& body : bodies) {
            awake += body->isActive() ? 1 : 0;
            height += body->getCenterOfMassPosition().y();
        }
        state.counters["awake"] = awake;
        state.counters["meanHeight"] = height / static_cast<double>(bodies.size());
        // The world holds raw pointers to the bodies, so each is removed before clear destroys it.
        for (auto& body : bodies) world.removeRigidBody(body.get());
        bodies.clear();
        state.ResumeTiming();
    }
}

}  // namespace

// Fixing the iterations adds a suffix to the benchmark's reported name, which is why main looks
// the results up with a trailing slash.
BENCHMARK(BM_BulletDirectStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineWorldStep)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine("CPhysicsWorld::Step / Bullet stepped directly: %.2fx the time (goal <= 1.1x)",
                             bench_TimeRatio(reporter.Time("BM_EngineWorldStep/"), reporter.Time("BM_BulletDirectStep/")));
    });
}
