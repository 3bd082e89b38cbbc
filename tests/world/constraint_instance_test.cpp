/*
 * Runs constraints in a stepped physics world and checks where the bodies end up. The fixture
 * supplies a fixed anchor as the world body, which stands in for a side passed as null. A typical
 * test makes a shape and a body, builds constraint data, creates an instance from them, steps the
 * world and compares positions, angles or spins in engine units. Later tests cover extreme inputs,
 * a world that ends before its constraints, and breakable constraints whose callback runs during a
 * step.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "support/physics_test_support.h"
#include "world/physics/constraint_instance.h"
#include "world/physics/shape_compounds.h"

namespace {

// Holds the anchor and the helpers shared by the tests. The anchor sits at the origin unrotated,
// so a pivot given in its frame is also a world position.
class ConstraintInstanceTest : public PhysicsWorldFixture {
protected:
    // The world body: a fixed sphere at the origin.
    void SetUp() override {
        PhysicsWorldFixture::SetUp();
        anchorShape_ = Sphere(1);
        RigidBodyCreateInfo info;
        info.fixed = 1;
        anchor_ = MakeBody(anchorShape_.Get(), info);
        world_->SetWorldBody(anchor_.get());
    }
    void TearDown() override {
        // The world lets go of the anchor before its handle is reset, and both happen before the
        // base class tears down the world. A test may already have done these two steps itself, so
        // they must also work with an empty handle.
        world_->SetWorldBody(nullptr);
        anchor_.reset();
        PhysicsWorldFixture::TearDown();
    }
    BodyHandle BodyAt(CPhysicsShape* shape, const QVVector& position) {
        RigidBodyCreateInfo info;
        info.position = position;
        return MakeBody(shape, info);
    }
    static QVVector PositionOf(const CPhysicsRigidBody& body) {
        QVVector position;
        QVRotation rotation;
        body.GetTransform(position, rotation);
        return position;
    }
    static QVRotation RotationOf(const CPhysicsRigidBody& body) {
        QVVector position;
        QVRotation rotation;
        body.GetTransform(position, rotation);
        return rotation;
    }
    // From the world body 50 above: axle along x, suspension along y, travel
    // 10 either way, a soft spring.
    ConstraintInstanceRef HangWheel(CPhysicsRigidBody& wheel) {
        // The wheel is side B and the world body side A. The limits of 10 and -10 are engine units
        // and become 0.1 and -0.1 in the data. The local reference may go at return, because the
        // instance keeps its own.
        const ConstraintDataRef data =
            phys_CreateWheelDataEngine({0, -50, 0}, {}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0f, -10.0f, 0.2f, 0.5f);
        return phys_CreateConstraint(world_.get(), nullptr, &wheel, data.Get());
    }
    void StepSeconds(float seconds) {
        // Time is covered in whole fixed steps with at most one substep per call. A positive
        // duration therefore runs at least one step, which lets tests sample a body's motion by
        // asking for 1/45 of a second at a time.
        const float fixed = PhysicsFixedStep(45);
        for (float t = 0; t < seconds; t += fixed) world_->Step(fixed, fixed, 1);
    }

    PhysicsShapeRef anchorShape_;
    BodyHandle anchor_;
};

TEST_F(ConstraintInstanceTest, CreationTakesTheWorldBodyForAMissingSideAndRefusesTheRest) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
    // Allocated but never given a shape or put in the world, to stand for a body that is not ready
    // to be constrained.
    const BodyHandle empty(CPhysicsRigidBody::Alloc());
    // The body is at y = -100 and its pivot 100 above its origin, so the pivot meets the anchor's
    // origin and the joint starts with no error to correct.
    const ConstraintDataRef data = phys_CreateBallSocketDataEngine({0, 100, 0}, {});
    ASSERT_TRUE(data);
    const std::uint16_t dataRefs = data->GetRefCount();

    EXPECT_FALSE(phys_CreateConstraint(nullptr, body.get(), nullptr, data.Get()));
    EXPECT_FALSE(phys_CreateConstraint(world_.get(), body.get(), nullptr, nullptr));
    EXPECT_FALSE(phys_CreateConstraint(world_.get(), body.get(), body.get(), data.Get()));
    EXPECT_FALSE(phys_CreateConstraint(world_.get(), body.get(), empty.get(), data.Get()));
    // Both missing: the world body on both sides.
    EXPECT_FALSE(phys_CreateConstraint(world_.get(), nullptr, nullptr, data.Get()));
    // A refused creation must not keep a reference to the data, or each failed attempt would leak
    // one.
    EXPECT_EQ(data->GetRefCount(), dataRefs);

    ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get());
    ASSERT_TRUE(instance);
    EXPECT_TRUE(instance->IsInWorld());
    EXPECT_EQ(instance->GetData(), data.Get());
    EXPECT_EQ(data->GetRefCount(), dataRefs + 1);
    // Removal consumes the reference it is given. Detach empties the smart reference first, so the
    // same reference is not released twice, and the data count then falls back to where it began.
    phys_RemoveConstraint(instance.Detach());
    EXPECT_EQ(data->GetRefCount(), dataRefs);

    // With no world body there is nothing to stand in for the null side, so a call that worked
    // above is now refused.
    world_->SetWorldBody(nullptr);
    EXPECT_FALSE(phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get()));
}

TEST_F(ConstraintInstanceTest, BallAndSocketHoldsAHangingBallUntilRemoved) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
    const ConstraintDataRef data = phys_CreateBallSocketDataEngine({0, 100, 0}, {});
    ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get());
    ASSERT_TRUE(instance);
    StepSeconds(2.0f);
    const QVVector held = PositionOf(*body);
    EXPECT_NEAR(held.y, -100.0f, 2.0f);
    EXPECT_NEAR(held.x, 0.0f, 1.0f);
    phys_RemoveConstraint(instance.Detach());
    // One second of free fall at 9.8 is about 4.9 metres, or 490 units, so -300 is well within
    // reach once nothing holds the ball.
    StepSeconds(1.0f);
    EXPECT_LT(PositionOf(*body).y, -300.0f);
}

TEST_F(ConstraintInstanceTest, AJointHoldsOnlyWhileBothItsBodiesAreInTheWorld) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle hanging = BodyAt(ball.Get(), {0, -100, 0});
    const PhysicsShapeRef boxShape = Box({5, 5, 5});
    RigidBodyCreateInfo fixedInfo;
    fixedInfo.fixed = 1;
    fixedInfo.position = {0, 0, 0};
    const BodyHandle hook = MakeBody(boxShape.Get(), fixedInfo);
    const ConstraintDataRef data = phys_CreateBallSocketDataEngine({0, 100, 0}, {});
    const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), hanging.get(), hook.get(), data.Get());
    ASSERT_TRUE(instance);
    StepSeconds(0.5f);
    ASSERT_NEAR(PositionOf(*hanging).y, -100.0f, 2.0f);
    // The hook leaves: the joint is still asked for, but holds nothing.
    hook->RemoveFromWorld();
    StepSeconds(1.0f);
    EXPECT_TRUE(instance->IsInWorld());
    EXPECT_LT(PositionOf(*hanging).y, -300.0f);
}

TEST_F(ConstraintInstanceTest, PivotsAreInTheBodysOwnFrameWhateverItsCentreOfMass) {
    // The ball sits 50 to the side of its body's origin.
    const PhysicsShapeRef ball = Sphere(10);
    QVRef<CPhysicsTransformShape> offset = phys_NewShape<CPhysicsTransformShape>();
    ASSERT_TRUE(offset->Init(ball.Get(), QVRigidTransform({50, 0, 0}, QVRotation())));
    const PhysicsShapeRef shape = PhysicsShapeRef::Adopt(offset.Detach());
    const BodyHandle body = BodyAt(shape.Get(), {0, -100, 0});
    // Hung by the top of the ball, right where it is: it stays still.
    const ConstraintDataRef data = phys_CreateBallSocketDataEngine({50, 10, 0}, {50, -90, 0});
    const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get());
    ASSERT_TRUE(instance);
    StepSeconds(1.0f);
    const QVVector origin = PositionOf(*body);
    EXPECT_NEAR(origin.x, 0.0f, 0.5f);
    EXPECT_NEAR(origin.y, -100.0f, 0.5f);
    EXPECT_NEAR(origin.z, 0.0f, 0.5f);
}

TEST_F(ConstraintInstanceTest, StiffSpringKeepsItsLength) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = BodyAt(ball.Get(), {100, 0, 0});
    // Kit units: one metre, the 100 the ball starts from the anchor.
    const ConstraintDataRef data = phys_CreateStiffSpringDataEngine({}, {}, 1.0f);
    const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get());
    ASSERT_TRUE(instance);
    float farthest = 0.0f;
    float nearest = 1e9f;
    for (int i = 0; i < 90; ++i) {
        StepSeconds(1.0f / 45.0f);
        // Both pivots are at the origins of their bodies and the anchor is at the world origin, so
        // the distance is simply the length of the position. Keeping both extremes catches a
        // spring that stretches as well as one that gives way inwards.
        const float distance = PositionOf(*body).Mag();
        farthest = std::max(farthest, distance);
        nearest = std::min(nearest, distance);
    }
    EXPECT_NEAR(farthest, 100.0f, 3.0f);
    EXPECT_NEAR(nearest, 100.0f, 3.0f);
    // It swung down.
    EXPECT_LT(PositionOf(*body).y, -30.0f);
}

// The angle of a rotation about y.
float AngleAboutY(const QVRotation& q) { return 2.0f * std::atan2(q.y, q.w); }

TEST_F(ConstraintInstanceTest, LimitedHingeDoorSwingsAndStopsAtEachLimit) {
    struct Case {
        float spin;
        float stop;
    };
    // The stop is the limit on the side the door is pushed towards: a spin of 3 should end at 1.0
    // radian and a spin of -3 at -0.5.
    const Case cases[] = {{3.0f, 1.0f}, {-3.0f, -0.5f}};
    const PhysicsShapeRef door = Box({50, 100, 5});
    for (const Case& c : cases) {
        // Hinged along its left edge on a vertical axle.
        const BodyHandle body = BodyAt(door.Get(), {50, 0, 0});
        const QVVector axes[4] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
        const float values[3] = {-0.5f, 1.0f, 0.0f};
        const ConstraintDataRef data = phys_CreateLimitedHingeDataEngine({}, {-50, 0, 0}, axes, values);
        // The world body is A: the door's angle is its own turn.
        const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), nullptr, body.get(), data.Get());
        ASSERT_TRUE(instance);
        body->SetAngularVelocity({0, c.spin, 0});
        float widest = 0.0f;
        for (int i = 0; i < 90; ++i) {
            StepSeconds(1.0f / 45.0f);
            const float angle = AngleAboutY(RotationOf(*body));
            // Keeps the signed angle of greatest size, so the sign shows which limit was reached.
            // A rebound counts only if it swings wider than the first stop.
            if (std::fabs(angle) > std::fabs(widest)) widest = angle;
        }
        EXPECT_NEAR(widest, c.stop, 0.1f) << c.spin;
        // Still on its axle: the edge stays at the origin.
        const QVVector edge = QVRigidTransform(PositionOf(*body), RotationOf(*body)).Apply({-50, 0, 0});
        EXPECT_NEAR(edge.Mag(), 0.0f, 2.0f) << c.spin;
    }
}

TEST_F(ConstraintInstanceTest, RagdollTwistStopsAtEachOfItsLimits) {
    struct Case {
        float spin;
        float stop;
    };
    // Slow enough that no substep turns past a whole limit.
    const Case cases[] = {{2.0f, 0.4f}, {-2.0f, -0.1f}};
    const PhysicsShapeRef ball = Sphere(10);
    for (const Case& c : cases) {
        const BodyHandle body = BodyAt(ball.Get(), {0, -50, 0});
        // The creator's order: the plane axes, then the twist axes (vertical).
        const QVVector axes[4] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
        // The first two slots bound the twist, from -0.1 to 0.4. They are uneven so that a swapped
        // sign or order would stop the ball at the wrong angle.
        const float limits[kRagdollLimitSlots] = {-0.1f, 0.4f, -0.2f, 0.2f, -0.3f, 0.3f};
        // This creator takes kit units, so -0.5 is 50 engine units below the anchor, right where
        // the ball is placed.
        const ConstraintDataRef data = phys_CreateRagdollData({0, -0.5f, 0}, {0, 0, 0}, axes, limits, 0.0f);
        const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), nullptr, body.get(), data.Get());
        ASSERT_TRUE(instance);
        body->SetAngularVelocity({0, c.spin, 0});
        float widest = 0.0f;
        for (int i = 0; i < 45; ++i) {
            StepSeconds(1.0f / 45.0f);
            const float angle = AngleAboutY(RotationOf(*body));
            if (std::fabs(angle) > std::fabs(widest)) widest = angle;
        }
        EXPECT_NEAR(widest, c.stop, 0.03f) << c.spin;
        EXPECT_NEAR(PositionOf(*body).y, -50.0f, 2.0f) << c.spin;
    }
}

TEST_F(ConstraintInstanceTest, WheelTurnsFreelyOnItsAxleAndRidesItsSuspensionWithinLimits) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle wheel = BodyAt(ball.Get(), {0, -50, 0});
    const ConstraintInstanceRef instance = HangWheel(*wheel);
    ASSERT_TRUE(instance);
    // The spin about x lies along the axle and should survive. The equal spin about y is not
    // allowed by the joint and should be taken away, so the two are judged apart below.
    wheel->SetAngularVelocity({5, 5, 0});
    float lowest = 0.0f;
    for (int i = 0; i < 45; ++i) {
        StepSeconds(1.0f / 45.0f);
        lowest = std::min(lowest, PositionOf(*wheel).y);
    }
    const QVVector spin = wheel->GetAngularVelocity();
    EXPECT_GT(spin.x, 2.0f);
    EXPECT_NEAR(spin.y, 0.0f, 0.2f);
    // The weight pulls it down to the end of its travel, no further.
    EXPECT_NEAR(lowest, -60.0f, 1.5f);
    EXPECT_NEAR(PositionOf(*wheel).x, 0.0f, 1.0f);
}

TEST_F(ConstraintInstanceTest, SteeringTurnsTheWheelsAxleAboutItsSuspensionAxis) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle wheel = BodyAt(ball.Get(), {0, -50, 0});
    const ConstraintInstanceRef instance = HangWheel(*wheel);
    ASSERT_TRUE(instance);
    // A quarter turn about +y takes the axle from x to -z.
    ASSERT_TRUE(phys_SetWheelSteeringAngle(instance.Get(), 1.5707963f));
    // Gives the joint time to turn the wheel to its new axle before the spin is set. The spin then
    // has equal parts on x and z, and only the z part lies along the steered axle.
    for (int i = 0; i < 20; ++i) StepSeconds(1.0f / 45.0f);
    wheel->SetAngularVelocity({5, 0, 5});
    for (int i = 0; i < 20; ++i) StepSeconds(1.0f / 45.0f);
    const QVVector spin = wheel->GetAngularVelocity();
    // Only the size matters, since the axle now points along -z and the sign depends on which way
    // round it is read.
    EXPECT_GT(std::fabs(spin.z), 2.0f);
    EXPECT_NEAR(spin.x, 0.0f, 0.3f);
    EXPECT_FALSE(phys_SetWheelSteeringAngle(instance.Get(), std::numeric_limits<float>::infinity()));
    const ConstraintDataRef hinge = phys_CreateHingeDataEngine({0, -50, 0}, {}, {1, 0, 0}, {1, 0, 0});
    // No step follows, so this second joint on the same wheel never acts on it. It is there only
    // to show that steering is refused for another kind of constraint.
    const ConstraintInstanceRef notAWheel = phys_CreateConstraint(world_.get(), nullptr, wheel.get(), hinge.Get());
    EXPECT_FALSE(phys_SetWheelSteeringAngle(notAWheel.Get(), 0.5f));
    EXPECT_FALSE(phys_SetWheelSteeringAngle(nullptr, 0.5f));
}

TEST_F(ConstraintInstanceTest, AWheelWhosePrincipalAxesAreTurnedHangsAsPlaced) {
    // A capsule lying at 45 degrees in the xy plane: its principal axes are
    // turned against its own frame. Hung at rest with its centre on the
    // pivot, nothing may turn it off its axle.
    QVRef<CPhysicsCapsuleShape> capsule = phys_NewShape<CPhysicsCapsuleShape>();
    ASSERT_TRUE(capsule->Init({-20, -20, 0}, {20, 20, 0}, 5.0f, 10.0f, 0));
    const PhysicsShapeRef shape = PhysicsShapeRef::Adopt(capsule.Detach());
    const BodyHandle wheel = BodyAt(shape.Get(), {0, -50, 0});
    const ConstraintInstanceRef instance = HangWheel(*wheel);
    ASSERT_TRUE(instance);
    StepSeconds(1.0f);
    const QVRotation rotation = RotationOf(*wheel);
    // A value of 0.99 allows a turn of about 8 degrees. Mistaking the principal axes for the
    // body's own would turn the wheel by 45 degrees and give about 0.71.
    EXPECT_GT(quat_GetRight(rotation).x, 0.99f);
    EXPECT_GT(quat_GetUp(rotation).y, 0.99f);
    EXPECT_NEAR(PositionOf(*wheel).x, 0.0f, 1.0f);
}

TEST_F(ConstraintInstanceTest, PrismaticSlidesOnlyAlongItsAxisWithinItsLimits) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    const BodyHandle body = BodyAt(box.Get(), {0, 0, 0});
    const ConstraintDataRef data =
        phys_CreatePrismaticDataEngine({}, {}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, 0.0f, 50.0f, 0.0f);
    const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), nullptr, body.get(), data.Get());
    ASSERT_TRUE(instance);
    // At 200 units a second the box needs a quarter of a second to reach the limit at 50, well
    // inside the one-second run. The 100 along z, like the pull of gravity along y, must be held
    // back by the joint.
    body->SetLinearVelocity({200, 0, 100});
    float farthest = 0.0f;
    for (int i = 0; i < 45; ++i) {
        StepSeconds(1.0f / 45.0f);
        farthest = std::max(farthest, PositionOf(*body).x);
    }
    EXPECT_NEAR(farthest, 50.0f, 3.0f);
    const QVVector end = PositionOf(*body);
    EXPECT_NEAR(end.y, 0.0f, 1.0f);
    EXPECT_NEAR(end.z, 0.0f, 1.0f);
}

TEST_F(ConstraintInstanceTest, AnyRecordValuesGiveAFiniteSimulation) {
    // Reversed and huge limits, strengths outside 0..1, degenerate axes.
    const PhysicsShapeRef ball = Sphere(10);
    const QVVector zero[4] = {};
    // Each component is finite and below the largest float, about 3.4e38, so the creators accept
    // it, yet its square overflows. A plain length or normalise would give infinity and then NaN.
    const QVVector bigAxes[4] = {{3e38f, 3e38f, 0}, {0, 3e38f, 3e38f}, {3e38f, 0, 3e38f}, {3e38f, 3e38f, 3e38f}};
    // The lower limit is above the upper one here, and the ragdoll values below mix reversed pairs
    // with huge ones.
    const float hinge[3] = {5.0f, -7.0f, -1.0f};
    const float ragdoll[5] = {9.0f, -9.0f, 1e30f, -1e30f, 4.0f};
    const ConstraintDataRef records[] = {
        phys_CreateLimitedHingeDataEngine({}, {}, zero, hinge),
        phys_CreateRagdollDataEngine({}, {}, zero, ragdoll, -3.0f),
        phys_CreateWheelDataEngine({}, {}, {}, {}, {}, 1e30f, -1e30f, 7.0f, -2.0f),
        phys_CreatePrismaticDataEngine({}, {}, {}, {}, {}, {}, 30.0f, -1e30f, -1.0f),
        phys_CreateStiffSpringDataEngine({}, {}, -5.0f),
        // Pivots whose distance squared is past the largest float.
        phys_CreateStiffSpringDataEngine({3e38f, 0, 0}, {-3e38f, 0, 0}, 1.0f),
        phys_CreateStiffSpringDataEngine({}, {}, 3e38f),
        // Axes whose length squared is past the largest float, far pivots.
        phys_CreateHingeDataEngine({3e38f, 0, 0}, {-3e38f, 0, 0}, bigAxes[0], bigAxes[1]),
        phys_CreateLimitedHingeDataEngine({3e38f, 0, 0}, {}, bigAxes, hinge),
        phys_CreateRagdollDataEngine({}, {0, 3e38f, 0}, bigAxes, ragdoll, 3e38f),
        phys_CreateWheelDataEngine({}, {}, bigAxes[3], bigAxes[0], bigAxes[1], 1e30f, -1e30f, 7.0f, -2.0f),
        phys_CreatePrismaticDataEngine({}, {}, bigAxes[0], bigAxes[1], bigAxes[2], bigAxes[3], 30.0f, -1e30f, 3e38f),
    };
    for (const ConstraintDataRef& data : records) {
        ASSERT_TRUE(data);
        const BodyHandle body = BodyAt(ball.Get(), {0, -30, 0});
        const ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), nullptr, body.get(), data.Get());
        ASSERT_TRUE(instance);
        StepSeconds(0.5f);
        // One NaN in the solver would spread to the body's position or velocity, so finite results
        // are all that is asked. Where the body ends up is not checked, as these records have no
        // sensible rest position.
        for (const QVVector& v : {PositionOf(*body), body->GetLinearVelocity(), body->GetAngularVelocity()})
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << static_cast<int>(data->kind);
    }
}

TEST_F(ConstraintInstanceTest, WorldEndingBeforeItsConstraintsLeavesThemSafe) {
    const PhysicsShapeRef ball = Sphere(10);
    BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
    const ConstraintDataRef data = phys_CreateBallSocketDataEngine({0, 100, 0}, {});
    ConstraintInstanceRef instance = phys_CreateConstraint(world_.get(), body.get(), nullptr, data.Get());
    ASSERT_TRUE(instance);
    // The instance is kept on purpose while the world body, both handles and then the world go
    // away. Only then is it released, so neither the query nor the release may reach into the
    // ended world or its bodies.
    world_->SetWorldBody(nullptr);
    anchor_.reset();
    body.reset();
    world_->Term();
    EXPECT_FALSE(instance->IsInWorld());
    instance = ConstraintInstanceRef();
}

// Collects what the break callback reports, and can also hold an instance for the callback to
// release. The constraint is given a plain pointer to it, so it must outlive the steps in which a
// break can happen.
struct BreakRecorder {
    int calls = 0;
    CPhysicsBreakableConstraint* last = nullptr;
    ConstraintInstanceRef releaseOnBreak;
    static void Callback(CPhysicsBreakableConstraint& constraint, void* user) {
        auto& self = *static_cast<BreakRecorder*>(user);
        ++self.calls;
        self.last = &constraint;
        // When this holds the last reference, the instance is destroyed here, while the physics
        // step that reported the break is still running. When it is empty, the assignment does
        // nothing.
        self.releaseOnBreak = ConstraintInstanceRef();
    }
};

TEST_F(ConstraintInstanceTest, BreakableHoldsBelowItsThresholdAndBreaksOnceAbove) {
    // Kit units: a 10 kg ball hanging needs about 10 x 9.8 / 45 = 2.2 per
    // substep from the joint's rows.
    struct Case {
        float threshold;
        bool breaks;
    };
    // The load of about 2.2 lies between the two thresholds, so 4 holds and 1 breaks.
    const Case cases[] = {{4.0f, false}, {1.0f, true}};
    const PhysicsShapeRef ball = Sphere(10);
    for (const Case& c : cases) {
        const BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
        const QVRef<CPhysicsBreakableConstraint> breakable =
            CPhysicsBreakableConstraint::Create(phys_CreateBallSocketDataEngine({0, 100, 0}, {}), c.threshold);
        ASSERT_TRUE(breakable);
        BreakRecorder recorder;
        breakable->SetCallback(&BreakRecorder::Callback, &recorder);
        const ConstraintInstanceRef instance =
            phys_CreateBreakableConstraint(world_.get(), body.get(), nullptr, breakable.Get());
        ASSERT_TRUE(instance);
        // One reference belongs to this test and the other to the instance, which keeps the
        // breakable for as long as it exists.
        EXPECT_EQ(breakable->GetRefCount(), 2u);
        StepSeconds(1.0f);
        EXPECT_EQ(recorder.calls, c.breaks ? 1 : 0) << c.threshold;
        EXPECT_EQ(breakable->IsBroken(), c.breaks);
        // A break turns the instance off but does not destroy it, so it can still be queried, and
        // enabled again later.
        EXPECT_EQ(instance->IsEnabled(), !c.breaks);
        if (c.breaks) {
            EXPECT_EQ(recorder.last, breakable.Get());
            EXPECT_LT(PositionOf(*body).y, -200.0f);
        } else {
            EXPECT_NEAR(PositionOf(*body).y, -100.0f, 2.0f);
        }
    }
}

TEST_F(ConstraintInstanceTest, BrokenSetBackToZeroHoldsAgain) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
    const QVRef<CPhysicsBreakableConstraint> breakable =
        CPhysicsBreakableConstraint::Create(phys_CreateBallSocketDataEngine({0, 100, 0}, {}), 10.0f);
    const ConstraintInstanceRef instance =
        phys_CreateBreakableConstraint(world_.get(), body.get(), nullptr, breakable.Get());
    ASSERT_TRUE(instance);
    breakable->SetBroken(true);
    StepSeconds(0.5f);
    EXPECT_FALSE(instance->IsEnabled());
    EXPECT_LT(PositionOf(*body).y, -110.0f);
    // Put back under its pivot at rest, unbroken: it holds it there.
    body->SetTransform({0, -100, 0}, QVRotation());
    // Without this the ball would keep the speed of its fall, roughly 4.9 metres a second after
    // half a second. Stopping 10 kg at that speed takes an impulse near 49, past the threshold of
    // 10, and would break the joint again.
    body->SetLinearVelocity({});
    breakable->SetBroken(false);
    StepSeconds(1.0f);
    // Clearing the broken flag is enough to bring the instance back; no new constraint is created.
    EXPECT_TRUE(instance->IsEnabled());
    EXPECT_FALSE(breakable->IsBroken());
    EXPECT_NEAR(PositionOf(*body).y, -100.0f, 3.0f);
}

TEST_F(ConstraintInstanceTest, BreakCallbackMayReleaseTheInstance) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = BodyAt(ball.Get(), {0, -100, 0});
    const QVRef<CPhysicsBreakableConstraint> breakable =
        CPhysicsBreakableConstraint::Create(phys_CreateBallSocketDataEngine({0, 100, 0}, {}), 0.5f);
    BreakRecorder recorder;
    breakable->SetCallback(&BreakRecorder::Callback, &recorder);
    // The recorder holds the only reference to the instance, so the callback's release ends its
    // life in the middle of the step.
    recorder.releaseOnBreak = phys_CreateBreakableConstraint(world_.get(), body.get(), nullptr, breakable.Get());
    ASSERT_TRUE(recorder.releaseOnBreak);
    StepSeconds(0.5f);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_FALSE(recorder.releaseOnBreak);
    // The instance gave back its reference as it went, dropping the count from 2 to 1. The
    // reference kept here means the breakable itself outlives its own callback.
    EXPECT_EQ(breakable->GetRefCount(), 1u);
}

}  // namespace
