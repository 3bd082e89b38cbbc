/*
 * Checks the physics layer by running it and reading back what a caller could see. The first tests
 * feed the step arithmetic, the shared system and the error handler directly. The later ones build
 * shapes and bodies through a fixture, step its world, then compare transforms, velocities,
 * reference counts and body counts. Hook objects watch or disturb a single Step from inside. They
 * live on the stack, so they are set just before the Step and cleared right after it. The scenario
 * tests at the end let bodies fall for many frames and judge only where they come to rest or
 * whether they fell past the floor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_test_support.h"
#include "tools/physics/shape_record_writer.h"
#include "world/physics/shape_compounds.h"
#include "world/physics/shape_meshes.h"
#include "world/physics/shape_primitives.h"

namespace {

// One row of the substep table. Time is given as a multiple of the fixed step and turned into
// seconds in the loop, so a row reads the same whatever rate the test picks.
struct SubstepCase {
    float stepsOfTime;  // time in fixed steps
    std::uint32_t maxSteps;
    std::uint32_t expected;
};

TEST(PhysicsSubsteps, CountComesNearestTheTimeTiesToFewer) {
    const float fixed = 1.0f / 45.0f;
    // At 2.4 steps the count is 2 and at 2.6 it is 3, while the tie at 2.5 goes down to 2. Just
    // above one step the table wants 2, not 1, as the 1.2 row shows. The maximum caps the count
    // (3.5 steps with maximum 2 gives 2), but a maximum of 0 still gives one substep.
    const SubstepCase cases[] = {
        {0.5f, 3, 1}, {1.0f, 3, 1}, {1.2f, 3, 2}, {2.4f, 3, 2}, {2.6f, 3, 3}, {3.5f, 2, 2},
        {5.0f, 0, 1}, {5.0f, 1, 1}, {9.0f, 4, 4}, {2.5f, 3, 2},
    };
    for (const SubstepCase& c : cases) {
        EXPECT_EQ(CalcPhysicsSubsteps(c.stepsOfTime * fixed, fixed, c.maxSteps), c.expected)
            << c.stepsOfTime << " steps, maximum " << c.maxSteps;
    }
}

// Ordered comparisons with NaN are false and a division by zero gives no finite count, so neither
// step can be used to work out a number. The maximum of a million makes a result that ran up to
// the limit easy to tell from the expected 1.
TEST(PhysicsSubsteps, AFixedStepThatIsNoNumberGivesOneSubstep) {
    EXPECT_EQ(CalcPhysicsSubsteps(0.1f, std::nanf(""), 1000000), 1u);
    EXPECT_EQ(CalcPhysicsSubsteps(0.1f, 0.0f, 1000000), 1u);
}

// The step is one over the rate, with the rate held within bounds: 0 answers like a rate of 1, so
// nothing divides by zero, and 500 answers like 60.
TEST(PhysicsSubsteps, FixedStepOfARateIsClamped) {
    EXPECT_FLOAT_EQ(PhysicsFixedStep(45), 1.0f / 45.0f);
    EXPECT_FLOAT_EQ(PhysicsFixedStep(0), 1.0f);
    EXPECT_FLOAT_EQ(PhysicsFixedStep(500), 1.0f / 60.0f);
}

// Two Inits need two Terms: after the first Term a world can still be created, after the second it
// cannot, and a third Term reports failure. The instance is shared by the whole process, so the
// calls must balance or the system would stay started for whatever test runs next. The first
// expectation likewise needs it to be stopped on entry.
TEST(PhysicsSystem, UsesAreCountedAndTheLastTermStops) {
    CPhysicsSystem& system = CPhysicsSystem::Instance();
    EXPECT_FALSE(system.CreateWorld({-100, -100, -100}, {100, 100, 100}));
    EXPECT_TRUE(system.Init());
    EXPECT_TRUE(system.Init());
    EXPECT_TRUE(system.Term());
    QVOwned<CPhysicsWorld> world = system.CreateWorld({-100, -100, -100}, {100, 100, 100});
    EXPECT_TRUE(world);
    system.ReleaseWorld(std::move(world));
    EXPECT_TRUE(system.Term());
    EXPECT_FALSE(system.IsStarted());
    EXPECT_FALSE(system.CreateWorld({-100, -100, -100}, {100, 100, 100}));
    EXPECT_FALSE(system.Term());
}

TEST(PhysicsErrorHandler, DisabledIdsAreKeptOnce) {
    CPhysicsErrorHandler handler;
    handler.Report(5, "text", "file", 1);
    handler.SetEnabled(5, false);
    // The second call must not store the id again, since the single enable below has to be enough
    // to bring it back.
    handler.SetEnabled(5, false);
    EXPECT_FALSE(handler.IsEnabled(5));
    handler.SetEnabled(5, true);
    EXPECT_TRUE(handler.IsEnabled(5));
    handler.SetEnabled(6, false);
    handler.EnableAll();
    EXPECT_TRUE(handler.IsEnabled(6));
}

using PhysicsWorldTest = PhysicsWorldFixture;

TEST_F(PhysicsWorldTest, TooShortAFrameMovesNothing) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    CountingOwner owner;
    RigidBodyCreateInfo info;
    info.owner = &owner;
    info.position = {0, 500, 0};
    const BodyHandle body = MakeBody(box.Get(), info);
    // Nine microseconds is far below one fixed step of about 22 milliseconds. Neither gravity nor
    // the owner's update may show, so both the height and the update count are checked.
    world_->Step(0.000009f, PhysicsFixedStep(45), 2);
    QVVector position;
    QVRotation rotation;
    body->GetTransform(position, rotation);
    EXPECT_FLOAT_EQ(position.y, 500.0f);
    EXPECT_EQ(owner.updates, 0);
}

// What the server's frame relies on: the substeps of one Step at the
// default rate and step limit.
TEST_F(PhysicsWorldTest, AFramesSubstepsAtTheServersDefaults) {
    struct SubstepCounter final : IKitStepHooks {
        void OnSubstepEnd(KitWorld&) override { ++substeps; }
        int substeps = 0;
    };
    struct StepCase {
        float seconds;
        int substeps;
    };
    // At 45 steps a second, 0.05 s is 2.25 steps and gives 2 substeps. A frame of 0.001 s is only
    // 0.045 of a step but still gets one, whereas 0.000005 s is short enough for the Step to be
    // skipped altogether.
    const StepCase cases[] = {{0.05f, 2}, {0.001f, 1}, {0.000005f, 0}};
    for (const StepCase& c : cases) {
        SubstepCounter counter;
        world_->SetStepHooks(&counter);
        world_->Step(c.seconds, 1.0f / 45.0f, 2);
        world_->SetStepHooks(nullptr);
        EXPECT_EQ(counter.substeps, c.substeps) << c.seconds << " s";
    }
}

// Both bodies are made from the same info and so share one owner. Updates belong to the frame, not
// to a substep or a body: counting per substep would give 3 here, and per body and substep 6.
TEST_F(PhysicsWorldTest, OneOwnerOfTwoBodiesIsUpdatedOncePerStep) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    CountingOwner owner;
    RigidBodyCreateInfo info;
    info.owner = &owner;
    info.collisionsEnabled = 1;
    info.layer = 4;
    info.position = {0, 500, 0};
    const BodyHandle first = MakeBody(box.Get(), info);
    info.position = {500, 500, 0};
    const BodyHandle second = MakeBody(box.Get(), info);
    // Three substeps of one frame.
    const float fixed = PhysicsFixedStep(45);
    world_->Step(3.0f * fixed, fixed, 3);
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.detaches, 1);
    EXPECT_EQ(owner.link, nullptr);
    QVVector position;
    QVRotation rotation;
    first->GetTransform(position, rotation);
    EXPECT_LT(position.y, 500.0f);
}

TEST_F(PhysicsWorldTest, KeyframedBodiesMoveByTheirVelocityAndStopAfterTheStep) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.keyframed = 1;
    info.collisionsEnabled = 1;
    info.layer = 4;
    const BodyHandle body = MakeBody(box.Get(), info);
    ASSERT_EQ(body->GetMotionType(), 6u);
    // At 600 units a second, one step of 1/45 s moves the body 13.33 units. Both velocities must
    // then read zero, so a caller that wants a keyframed body to keep moving has to set its
    // velocity again before the next Step.
    body->SetLinearVelocity({600, 0, 0});
    body->SetAngularVelocity({0, 1, 0});
    const float fixed = PhysicsFixedStep(45);
    world_->Step(fixed, fixed, 2);
    QVVector position;
    QVRotation rotation;
    body->GetTransform(position, rotation);
    EXPECT_NEAR(position.x, 600.0f * fixed, 0.01f);
    const QVVector linear = body->GetLinearVelocity();
    const QVVector angular = body->GetAngularVelocity();
    EXPECT_EQ(linear.MagSqr(), 0.0f);
    EXPECT_EQ(angular.MagSqr(), 0.0f);
}

TEST_F(PhysicsWorldTest, WorldBodyKeepsOneReference) {
    const PhysicsShapeRef box = Box({100, 10, 100}, 0.0f);
    RigidBodyCreateInfo info;
    info.fixed = 1;
    BodyHandle body = MakeBody(box.Get(), info);
    world_->SetWorldBody(body.get());
    // One reference is the test's handle, the other the world's. Clearing the world body drops the
    // second, and so does Term, which is why the handle is still good for the last check after the
    // world has been shut down.
    EXPECT_EQ(body->GetRefCount(), 2u);
    world_->SetWorldBody(nullptr);
    EXPECT_EQ(body->GetRefCount(), 1u);
    world_->SetWorldBody(body.get());
    world_->Term();
    EXPECT_EQ(body->GetRefCount(), 1u);
}

// Removes a body from inside the substep, as a contact callback would.
class RemovingHooks final : public IKitStepHooks {
public:
    // Acts on the first contact only, as later callbacks in the same Step find done set. The body
    // count is taken on both sides of the removal, while the substep is still running, to show
    // whether the removal was put off.
    void OnNewContactPoints(KitWorld& world) override {
        if (!victim || done) return;
        done = true;
        countBefore = world.GetBodyCount();
        victim->RemoveFromWorld();
        countDuring = world.GetBodyCount();
        stillInWorldFlag = victim->IsInWorld();
    }
    CPhysicsRigidBody* victim = nullptr;
    bool done = false;
    std::size_t countBefore = 0;
    std::size_t countDuring = 0;
    bool stillInWorldFlag = true;
};

TEST_F(PhysicsWorldTest, BodyRemovedInsideASubstepLeavesAfterIt) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.collisionsEnabled = 1;
    info.layer = 4;
    const BodyHandle kept = MakeBody(box.Get(), info);
    // The boxes reach 10 units from their centres, so centres 15 apart overlap by 5 and the first
    // substep already has contact points to report.
    info.position = {0, 15, 0};
    BodyHandle removed = MakeBody(box.Get(), info);
    RemovingHooks hooks;
    hooks.victim = removed.get();
    world_->SetStepHooks(&hooks);
    world_->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    world_->SetStepHooks(nullptr);
    ASSERT_TRUE(hooks.done);
    // During the substep the body says it has left, yet the world's count has not changed. The
    // count drops by one only once the Step is over, so inside a callback IsInWorld is the answer
    // to go by.
    EXPECT_EQ(hooks.countDuring, hooks.countBefore);
    EXPECT_FALSE(hooks.stillInWorldFlag);
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), hooks.countBefore - 1);
    // Released while the world still runs: nothing dangles.
    removed.reset();
    StepFrames(3);
}

// Releases a body from inside the substep and looks for it afterwards.
class ReleasingHooks final : public IKitStepHooks {
public:
    // The raw pointer is saved before the handle lets go. From then on it serves only as an
    // address to compare with, never to reach the body.
    void OnNewContactPoints(KitWorld&) override {
        if (!victim) return;
        released = victim.get();
        victim.reset();
    }
    void OnSubstepEnd(KitWorld& world) override {
        world.ForEachActiveBody([this](KitBody& body) {
            if (released && body.GetUser() == released) reachedAfterRelease = true;
        });
    }
    BodyHandle victim;
    const CPhysicsRigidBody* released = nullptr;
    bool reachedAfterRelease = false;
};

TEST_F(PhysicsWorldTest, BodyReleasedInsideASubstepIsNotReachedThroughTheKit) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.collisionsEnabled = 1;
    info.layer = 4;
    const BodyHandle kept = MakeBody(box.Get(), info);
    ReleasingHooks hooks;
    info.position = {0, 15, 0};
    hooks.victim = MakeBody(box.Get(), info);
    const std::size_t before = world_->GetKitWorld()->GetBodyCount();
    world_->SetStepHooks(&hooks);
    world_->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    world_->SetStepHooks(nullptr);
    EXPECT_TRUE(hooks.released);
    EXPECT_FALSE(hooks.reachedAfterRelease);
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), before - 1);
}

TEST_F(PhysicsWorldTest, MotionChangeInsideASubstepWaitsForItsEnd) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.collisionsEnabled = 1;
    info.layer = 4;
    const BodyHandle body = MakeBody(box.Get(), info);
    struct Hooks final : IKitStepHooks {
        void OnNewContactPoints(KitWorld&) override {
            if (!target) return;
            // Clearing the target afterwards makes this a single change, however many contact
            // callbacks follow.
            target->SetKeyframed(true);
            target = nullptr;
        }
        CPhysicsRigidBody* target = nullptr;
    } hooks;
    hooks.target = body.get();
    world_->SetStepHooks(&hooks);
    world_->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    world_->SetStepHooks(nullptr);
    EXPECT_EQ(body->GetMotionType(), 6u);
    EXPECT_NE(body->GetFilterInfo() & kFilterNoCollideBit, 0u);
    // Keyframed now: gravity no longer moves it.
    QVVector before;
    QVRotation rotation;
    body->GetTransform(before, rotation);
    StepFrames(10);
    QVVector after;
    body->GetTransform(after, rotation);
    EXPECT_FLOAT_EQ(after.y, before.y);
}

// A scene on layer 4 over a static floor on layer 2.
class PhysicsScenarioTest : public PhysicsWorldFixture {
protected:
    // The height given is that of the body's origin, not of the surface. A box floor with a half
    // height of 50 is therefore placed at -50 to bring its upper face to 0, while the flat mesh
    // floor is placed at 0.
    BodyHandle Floor(CPhysicsShape* shape, float top) {
        RigidBodyCreateInfo info;
        info.fixed = 1;
        info.collisionsEnabled = 1;
        info.layer = 2;
        info.position = {0, top, 0};
        return MakeBody(shape, info);
    }
    BodyHandle Dropped(CPhysicsShape* shape, const QVVector& position) {
        RigidBodyCreateInfo info;
        info.collisionsEnabled = 1;
        info.layer = 4;
        info.position = position;
        return MakeBody(shape, info);
    }
};

TEST_F(PhysicsScenarioTest, BoxDroppedOnAFloorRestsOnIt) {
    const PhysicsShapeRef floorShape = Box({1000, 50, 1000}, 0.0f);
    const PhysicsShapeRef boxShape = Box({20, 20, 20});
    const BodyHandle floor = Floor(floorShape.Get(), -50);
    const BodyHandle box = Dropped(boxShape.Get(), {0, 200, 0});
    StepFrames(240);
    QVVector position;
    QVRotation rotation;
    box->GetTransform(position, rotation);
    // The box's half height is 20 and the floor's face is at 0, so its centre rests at 20. The
    // speed check rules out a box that merely passes that height while still moving.
    EXPECT_NEAR(position.y, 20.0f, 1.5f);
    EXPECT_LT(box->GetLinearVelocity().Mag(), 5.0f);
}

TEST_F(PhysicsScenarioTest, ThinAndThickCapsulesRestOnTheirSurface) {
    const PhysicsShapeRef floorShape = Box({1000, 50, 1000}, 0.0f);
    const BodyHandle floor = Floor(floorShape.Get(), -50);
    // Thin ones too: their radius is below the kit's usual collision margin.
    // (At the 0.5 minimum the kit's inner segment still sinks in on landing.)
    for (const float radius : {1.0f, 2.0f, 10.0f}) {
        // The capsule lies along x, so at rest its origin is one radius above the floor. The
        // tolerance of 0.6 is smaller than the thinnest radius used, so a capsule sunk to its axis
        // would fail.
        QVRef<CPhysicsCapsuleShape> capsule = phys_NewShape<CPhysicsCapsuleShape>();
        ASSERT_TRUE(capsule->Init({-50, 0, 0}, {50, 0, 0}, radius, 5.0f, 0));
        const BodyHandle body = Dropped(capsule.Get(), {0, 10, 0});
        StepFrames(240);
        QVVector position;
        QVRotation rotation;
        body->GetTransform(position, rotation);
        EXPECT_NEAR(position.y, radius, 0.6f) << radius;
    }
}

TEST_F(PhysicsScenarioTest, OffCentreShapeTurnsAboutItsCentreOfMass) {
    // A sphere 100 units beside the body's origin.
    const PhysicsShapeRef sphere = Sphere(20, 5.0f);
    QVRef<CPhysicsTransformShape> moved = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(moved->Init(sphere.Get(), QVRigidTransform({100, 0, 0}, {})));
    world_->GetFilter();
    RigidBodyCreateInfo info;
    info.collisionsEnabled = 1;
    info.layer = 4;
    info.position = {0, 1000, 0};
    const BodyHandle body = MakeBody(moved.Get(), info);
    EXPECT_NEAR(body->GetCenterOfMass().x, 100.0f, 0.01f);
    EXPECT_NEAR(body->GetCenterOfMass().y, 1000.0f, 0.01f);
    body->SetAngularVelocity({0, 2, 0});
    const QVVector comBefore = body->GetCenterOfMass();
    StepFrames(30);
    const QVVector comAfter = body->GetCenterOfMass();
    // Falling straight down, the centre keeps its x and z while the origin
    // swings round it.
    EXPECT_NEAR(comAfter.x, comBefore.x, 0.5f);
    EXPECT_NEAR(comAfter.z, comBefore.z, 0.5f);
    QVVector origin;
    QVRotation rotation;
    body->GetTransform(origin, rotation);
    // The origin has to stay 100 units from the centre, the offset of the sphere. The z difference
    // starts at zero, so exceeding 10 shows that the body really turned and did not just fall.
    EXPECT_NEAR((origin - comAfter).Mag(), 100.0f, 0.5f);
    EXPECT_GT(std::fabs(origin.z - comAfter.z), 10.0f);
}

TEST_F(PhysicsScenarioTest, TheLayerTableDecidesWhatTheFloorHolds) {
    const PhysicsShapeRef floorShape = Box({1000, 50, 1000}, 0.0f);
    const PhysicsShapeRef boxShape = Box({20, 20, 20});
    const BodyHandle floor = Floor(floorShape.Get(), -50);
    // The three boxes stand 300 units apart, all above the same floor, and cannot touch each
    // other. The held one is the control: it must still land after the floor has joined a group,
    // while the other two fall through.
    const BodyHandle held = Dropped(boxShape.Get(), {0, 100, 0});
    BodyHandle ghost = Dropped(boxShape.Get(), {300, 100, 0});
    ghost->EnableCollisions(false);  // layer 1 meets layer 0 only
    BodyHandle grouped = Dropped(boxShape.Get(), {-300, 100, 0});
    const std::uint32_t group = world_->GetFilter()->NewSystemGroup();
    grouped->SetSystemGroup(group);
    floor->SetSystemGroup(group);  // one group never collides with itself
    StepFrames(120);
    QVVector position;
    QVRotation rotation;
    held->GetTransform(position, rotation);
    EXPECT_NEAR(position.y, 20.0f, 1.5f);
    ghost->GetTransform(position, rotation);
    EXPECT_LT(position.y, -200.0f);
    grouped->GetTransform(position, rotation);
    EXPECT_LT(position.y, -200.0f);
}

// Goes through the serialized form on purpose, so the shape is built by the same reader that takes
// stored records. The writer is declared first and outlives the stream over its bytes.
PhysicsShapeRef MeshFromRecord(const std::vector<QVVector>& vertices, const std::vector<std::uint32_t>& indices,
                               float mass, const ShapeMassProperties& properties) {
    CShapeRecordWriter writer;
    writer.Mesh(vertices, indices, mass, properties, 1000.0f);
    VectorInStream stream(writer.Bytes());
    return CPhysicsShape::CreateFromStream(stream);
}

TEST_F(PhysicsScenarioTest, DynamicMeshBodyLandsOnAMeshFloor) {
    const float f = 20.0f;  // kit units
    const PhysicsShapeRef floorShape =
        MeshFromRecord({{-f, 0, -f}, {f, 0, -f}, {f, 0, f}, {-f, 0, f}}, {0, 2, 1, 0, 3, 2}, 0.0f, {});
    ASSERT_TRUE(floorShape);
    // A tetrahedron of half a metre.
    const float s = 0.5f;
    ShapeMassProperties tetra;
    // The mean height of the four corners is (0 + 0 + 0 + 0.5) / 4 = 0.125. The loop below fills
    // only the diagonal of the matrix.
    tetra.centre = {0, 0.125f, 0};
    for (int i = 0; i < 3; ++i) tetra.At(i, i) = 0.2f;
    const PhysicsShapeRef rockShape = MeshFromRecord({{-s, 0, -s}, {s, 0, -s}, {0, 0, s}, {0, s, 0}},
                                                     {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0}, 4.0f, tetra);
    ASSERT_TRUE(rockShape);
    BodyHandle floor = Floor(floorShape.Get(), 0);
    floor->SetCollisionLayer(4);  // meshes on layer 3 never meet each other
    const BodyHandle rock = Dropped(rockShape.Get(), {0, 150, 0});
    StepFrames(240);
    const QVVector com = rock->GetCenterOfMass();
    // Above 0 means the rock did not go through the floor, and below 60 that it did fall from its
    // start at 150. The range is wide because the face it lands on is not fixed.
    EXPECT_GT(com.y, 0.0f);
    EXPECT_LT(com.y, 60.0f);
}

}  // namespace
