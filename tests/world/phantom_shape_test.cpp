/*
 * Checks a phantom shape, which lists the bodies inside a volume without pushing them. The fixture
 * makes one phantom per test and puts its kit shape behind a bounding box to form a sensing body.
 * The first test calls the enter and leave handlers by hand to pin down the list's order and
 * reference counts; the others step the physics world and let collisions drive the list. They also
 * check that bodies and sensing volumes come off the list when they are released or leave the
 * world.
 */
#include <gtest/gtest.h>

#include "support/physics_test_support.h"
#include "world/physics/phantom_shape.h"
#include "world/physics/shape_compounds.h"

namespace {

class PhantomShapeTest : public PhysicsWorldFixture {
protected:
    void SetUp() override {
        PhysicsWorldFixture::SetUp();
        phantom_ = CPhysicsPhantomShape::Create();
        // A fatal failure here makes gtest skip the test body, so the tests use phantom_ without
        // checking it.
        ASSERT_TRUE(phantom_);
    }
    void TearDown() override {
        // Lets go of the fixture's reference while the physics world is still up; the base class's
        // teardown comes after.
        phantom_ = QVRef<CPhysicsPhantomShape>();
        PhysicsWorldFixture::TearDown();
    }
    // Callers that need a body that stays put set fixed on the returned info.
    static RigidBodyCreateInfo Collides(const QVVector& position) {
        RigidBodyCreateInfo info;
        info.collisionsEnabled = 1;
        info.layer = 4;
        info.position = position;
        return info;
    }
    // A fixed sensing box of half size 50 at the origin.
    BodyHandle Volume() {
        volumeBounds_ = Box({50, 50, 50});
        QVRef<CPhysicsBvKitShape> shape = phys_NewShape<CPhysicsBvKitShape>();
        // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a
        // BodyHandle cannot do.
        EXPECT_TRUE(shape->Init(volumeBounds_.Get(), phantom_->GetKitShape()));
        // Detach gives up the reference and Adopt takes it over, so the count stays balanced.
        volumeShape_ = PhysicsShapeRef::Adopt(shape.Detach());
        RigidBodyCreateInfo info = Collides({});
        info.fixed = 1;
        return MakeBody(volumeShape_.Get(), info);
    }
    // Returns at most capacity bodies, most recent first. The pointers are good for comparing but
    // own nothing.
    std::vector<CPhysicsRigidBody*> Listed(std::uint32_t capacity) const {
        std::vector<CPhysicsRigidBody*> bodies(capacity, nullptr);
        std::uint32_t count = 99;
        phantom_->GetBodies(bodies.data(), capacity, &count);
        bodies.resize(count);
        // GetBodies adds a reference to each body it hands out. Without this release the bodies
        // would outlive their handles, and the tests that release a listed body would not see it
        // go.
        for (CPhysicsRigidBody* const body : bodies) body->Release();
        return bodies;
    }
    void StepSubsteps(int count) {
        for (int i = 0; i < count; ++i) world_->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    }

    QVRef<CPhysicsPhantomShape> phantom_;
    // Members, so that the shapes outlast Volume(), which returns just the body.
    PhysicsShapeRef volumeBounds_;
    PhysicsShapeRef volumeShape_;
};

TEST_F(PhantomShapeTest, ListKeepsEveryEntryMostRecentFirst) {
    const PhysicsShapeRef ball = Sphere(10);
    std::vector<BodyHandle> bodies;
    for (int i = 0; i < 5; ++i) bodies.push_back(MakeBody(ball.Get(), Collides({i * 100.0f, 0, 0})));
    for (const BodyHandle& body : bodies) phantom_->OnBodyEnter(body.get());
    // No references held by the list.
    EXPECT_EQ(bodies[0]->GetRefCount(), 1u);

    // Room for two of the five: count tells how many were written, not how many are listed, and
    // bodies[2], left out, gains no reference.
    CPhysicsRigidBody* two[2] = {};
    std::uint32_t count = 0;
    phantom_->GetBodies(two, 2, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(two[0], bodies[4].get());
    EXPECT_EQ(two[1], bodies[3].get());
    EXPECT_EQ(bodies[4]->GetRefCount(), 2u);
    EXPECT_EQ(bodies[3]->GetRefCount(), 2u);
    EXPECT_EQ(bodies[2]->GetRefCount(), 1u);
    two[0]->Release();
    two[1]->Release();
    // Without an array nothing is handed out and count is 0, even though five bodies are listed.
    phantom_->GetBodies(nullptr, 2, &count);
    EXPECT_EQ(count, 0u);

    // Entered twice: listed twice; one leave takes one.
    phantom_->OnBodyEnter(bodies[1].get());
    EXPECT_EQ(phantom_->GetCount(), 6u);
    // The list is now 1, 4, 3, 2, 1, 0 and the leave takes the most recent entry, which gives 4,
    // 3, 2, 1, 0. Taking the older one would leave 1, 4, 3, 2, 0.
    phantom_->OnBodyLeave(bodies[1].get());
    EXPECT_EQ(phantom_->GetCount(), 5u);
    const std::vector<CPhysicsRigidBody*> all = Listed(8);
    const std::vector<CPhysicsRigidBody*> expected = {bodies[4].get(), bodies[3].get(), bodies[2].get(),
                                                      bodies[1].get(), bodies[0].get()};
    EXPECT_EQ(all, expected);
    // Not listed, or no body: nothing.
    phantom_->OnBodyLeave(nullptr);
    phantom_->OnBodyEnter(nullptr);
    EXPECT_EQ(phantom_->GetCount(), 5u);
    // Leaves in the order of entry, so each body is taken from the far end of the list.
    for (const BodyHandle& body : bodies) phantom_->OnBodyLeave(body.get());
    EXPECT_EQ(phantom_->GetCount(), 0u);
    EXPECT_TRUE(Listed(4).empty());
}

TEST_F(PhantomShapeTest, BodyFallingThroughTheVolumeEntersAndLeavesUnpushed) {
    // The handle must live to the end of the test, since releasing it would take the sensing body
    // away.
    const BodyHandle volume = Volume();
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 100, 0}));
    bool seenInside = false;
    float lowest = 100.0f;
    for (int i = 0; i < 60; ++i) {
        StepSubsteps(1);
        const std::vector<CPhysicsRigidBody*> listed = Listed(4);
        // At most the ball: the volume's own body must not be listed.
        ASSERT_LE(listed.size(), 1u);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0], body.get());
            seenInside = true;
        }
        QVVector position;
        QVRotation rotation;
        body->GetTransform(position, rotation);
        // Holds the latest height, not a running minimum; in an unhindered fall the two are the
        // same.
        lowest = position.y;
    }
    EXPECT_TRUE(seenInside);
    // Fallen through and out the bottom.
    EXPECT_LT(lowest, -100.0f);
    EXPECT_EQ(phantom_->GetCount(), 0u);
}

TEST_F(PhantomShapeTest, ReleasingAListedBodyOrTheVolumeTakesThemOff) {
    BodyHandle volume = Volume();
    const PhysicsShapeRef ball = Sphere(10);
    BodyHandle first = MakeBody(ball.Get(), Collides({0, 0, 0}));
    // Both balls lie well within the box, with their centres 20 apart, so that they just touch.
    const BodyHandle second = MakeBody(ball.Get(), Collides({20, 0, 0}));
    StepSubsteps(1);
    ASSERT_EQ(phantom_->GetCount(), 2u);
    // No step follows before the list is read: the release itself must take the body off, or the
    // list would keep a dangling pointer.
    first.reset();
    EXPECT_EQ(Listed(4), std::vector<CPhysicsRigidBody*>{second.get()});
    // The volume's own body leaving the world empties the list.
    volume->RemoveFromWorld();
    EXPECT_EQ(phantom_->GetCount(), 0u);
    // The second ball is still in the world, but with the volume gone further steps must not list
    // it again.
    StepSubsteps(2);
    EXPECT_EQ(phantom_->GetCount(), 0u);
}

TEST_F(PhantomShapeTest, APhantomChildOfAListSensesWhileItsSolidSiblingStillPushes) {
    // Fixed: a solid box on the left, a sensing box on the right.
    const PhysicsShapeRef solidBox = Box({50, 50, 50});
    // The solid child covers x from -250 to -150 and the sensing one 150 to 250, both with their
    // top at y = 50, so each ball meets one child.
    QVRef<CPhysicsTransformShape> left = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(left->Init(solidBox.Get(), QVRigidTransform({-200, 0, 0}, {})));
    const PhysicsShapeRef sensorBounds = Box({50, 50, 50});
    QVRef<CPhysicsBvKitShape> sensor = phys_NewShape<CPhysicsBvKitShape>();
    ASSERT_TRUE(sensor->Init(sensorBounds.Get(), phantom_->GetKitShape()));
    QVRef<CPhysicsTransformShape> right = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(right->Init(sensor.Get(), QVRigidTransform({200, 0, 0}, {})));
    CPhysicsShape* const children[] = {left.Get(), right.Get()};
    QVRef<CPhysicsListShape> list = phys_NewShape<CPhysicsListShape>();
    ASSERT_TRUE(list->Init(children, 2));
    RigidBodyCreateInfo info = Collides({});
    info.fixed = 1;
    const BodyHandle fixture = MakeBody(list.Get(), info);

    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle throughSensor = MakeBody(ball.Get(), Collides({200, 100, 0}));
    const BodyHandle ontoSolid = MakeBody(ball.Get(), Collides({-200, 100, 0}));
    bool seenInside = false;
    for (int i = 0; i < 90; ++i) {
        StepSubsteps(1);
        const std::vector<CPhysicsRigidBody*> listed = Listed(4);
        // The other ball touches the same body through its solid child and must not be listed for
        // that.
        ASSERT_LE(listed.size(), 1u);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0], throughSensor.get());
            seenInside = true;
        }
    }
    QVVector position;
    QVRotation rotation;
    throughSensor->GetTransform(position, rotation);
    EXPECT_TRUE(seenInside);
    EXPECT_LT(position.y, -100.0f);  // fell through unpushed and out
    EXPECT_EQ(phantom_->GetCount(), 0u);
    ontoSolid->GetTransform(position, rotation);
    // The box's top at 50 plus the ball's radius of 10.
    EXPECT_NEAR(position.y, 60.0f, 3.0f);  // resting on the solid child
}

TEST_F(PhantomShapeTest, ReleasingABodyWithAPhantomChildTakesItsBodiesOff) {
    const PhysicsShapeRef sensorBounds = Box({50, 50, 50});
    QVRef<CPhysicsBvKitShape> sensor = phys_NewShape<CPhysicsBvKitShape>();
    ASSERT_TRUE(sensor->Init(sensorBounds.Get(), phantom_->GetKitShape()));
    // The wrapper moves nothing; it puts the phantom one level down, so releasing the body has to
    // reach it through the child shape.
    QVRef<CPhysicsTransformShape> moved = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(moved->Init(sensor.Get(), QVRigidTransform({0, 0, 0}, {})));
    RigidBodyCreateInfo info = Collides({});
    info.fixed = 1;
    BodyHandle fixture = MakeBody(moved.Get(), info);
    const PhysicsShapeRef ball = Sphere(10);
    BodyHandle inside = MakeBody(ball.Get(), Collides({0, 0, 0}));
    const BodyHandle other = MakeBody(ball.Get(), Collides({20, 0, 0}));
    StepSubsteps(1);
    ASSERT_EQ(phantom_->GetCount(), 2u);
    inside.reset();
    EXPECT_EQ(Listed(4), std::vector<CPhysicsRigidBody*>{other.get()});
    // Drops the body through its handle, where the test with Volume() calls RemoveFromWorld; the
    // other ball, still alive, must come off at once.
    fixture.reset();
    EXPECT_EQ(phantom_->GetCount(), 0u);
    StepSubsteps(2);
    EXPECT_EQ(phantom_->GetCount(), 0u);
}

}  // namespace
