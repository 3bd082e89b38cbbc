// The physics-simulation interface as the game reaches it, through the
// registry: without a world, over the server's world of a small world
// file, and on the loaded sample world.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "files/manager/file_mgr.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "qv_physics_sim.h"
#include "tests/support/quiet_object_owner.h"
#include "tests/world/support/sample_server_world.h"
#include "world/bsp/world_model_object.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/physics/physics_units.h"
#include "world/interfaces/qv_physics_sim_shared.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/collision_filter.h"
#include "world/physics/constraint_data.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"

// Drives the interface through two global pointers, one per side, and checks result codes, outputs
// and reference counts. The tests that run without a world assert that GetPhysicsWorld() is null
// and expect handles and outputs to be treated in a fixed way. The fixture then brings up the
// sample world, and its tests use the server pointer. Shapes and bodies handed to a test carry a
// reference: those put in the fixture's two lists are released in TearDown, the rest by the test
// itself. Simulated time passes only in tests that call StepWorld, directly or through Step.
QV_HOLDER(IQVPhysicsSim, g_pSimServer, kQVPhysicsSimServerName, kQVPhysicsSimVersion);
// Used only by the tests that need no world. The fixture binds its reference to the server pointer
// alone.
QV_HOLDER(IQVPhysicsSim, g_pSimClient, kQVPhysicsSimClientName, kQVPhysicsSimVersion);

namespace {

// NaN compares false with everything, so a range check such as x < 0 || x > 1 lets it through. The
// rows that pass it therefore need an explicit finite test behind them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The pointer checks are ASSERTs because the lines after them call through the pointers. The last
// check ties the registry to the engine's own accessor: both must give the same object, or game
// and engine would work on different state.
TEST(PhysicsSimRegistrations, BothSidesAreRegisteredAtVersionZero) {
    ASSERT_NE(g_pSimServer, nullptr);
    ASSERT_NE(g_pSimClient, nullptr);
    EXPECT_STREQ(g_pSimServer->GetClassName(), "CQVPhysicsSimServer");
    EXPECT_STREQ(g_pSimClient->GetClassName(), "CQVPhysicsSimClient");
    EXPECT_EQ(g_pSimServer, &world_GetServerPhysicsSim());
}

// Every handle slot with a null handle: 60 and the neutral output.
TEST(PhysicsSimWithoutWorld, NullHandlesGiveInvalidParamsAndNeutralOutputs) {
    IQVPhysicsSim& sim = *g_pSimServer;
    ASSERT_EQ(sim.GetPhysicsWorld(), nullptr);
    // The starting values differ from the neutral ones on purpose, so a getter that writes nothing
    // is caught. Here the position is not zero and the rotation's w is 0, where the neutral
    // transform has position zero and w 1.
    QVRigidTransform t({1, 2, 3}, {0, 1, 0, 0});
    QVVector v{1, 1, 1};
    QVMatrix34 m;
    // The neutral matrix is the identity. Elements 0 and 5 lie on the diagonal of a matrix with
    // four values to a row (5 = 1 * 4 + 1), so both must come back as 1.
    m.m[0] = 5.0f;
    float f = 5.0f;
    bool b = true;
    std::uint32_t u = 5;
    // These pointers only need to be non-null before the call, and nothing may dereference them. A
    // getter that is refused has to replace the shape and object pointers with null, so that a
    // caller who ignores the result cannot go on to use them.
    CPhysicsShape* shape = reinterpret_cast<CPhysicsShape*>(&u);
    CQVObject* object = reinterpret_cast<CQVObject*>(&u);
    CPhysicsRigidBody* body = reinterpret_cast<CPhysicsRigidBody*>(&u);
    // The lambdas capture by reference and run in list order, so they share the locals above. An
    // earlier getter may already have left the neutral value in one of them, which is why many
    // rows set it to something else again just before their call. Keep that when adding or moving
    // a row, or the check passes without proving anything.
    const std::function<QVResult()> calls[] = {
        [&] { return sim.AddShapeRef(nullptr); },
        [&] { return sim.ReleaseShape(nullptr); },
        [&] { f = 5; QVResult r = sim.GetShapeMass(nullptr, &f); EXPECT_EQ(f, 0.0f); return r; },
        [&] { f = 5; QVResult r = sim.GetShapeVolume(nullptr, &f); EXPECT_EQ(f, 0.0f); return r; },
        [&] { return sim.EnumerateShapeGeometry(nullptr, nullptr, QVRigidTransform()); },
        [&] { return sim.AddRigidBodyRef(nullptr); },
        [&] { return sim.ReleaseRigidBody(nullptr); },
        [&] { QVResult r = sim.GetRigidBodyShape(nullptr, &shape); EXPECT_EQ(shape, nullptr); return r; },
        [&] { return sim.SetRigidBodyKeyframed(nullptr, true); },
        [&] { b = true; QVResult r = sim.IsRigidBodyKeyframed(nullptr, &b); EXPECT_FALSE(b); return r; },
        [&] { return sim.SetRigidBodyCollideWithStatic(nullptr, true); },
        [&] { return sim.SetRigidBodyTransform(nullptr, QVRigidTransform()); },
        [&] {
            // The position must become zero and the rotation's w must become 1, not 0: an all-zero
            // rotation would be no valid rotation for a caller that goes on to use the transform.
            QVResult r = sim.GetRigidBodyTransform(nullptr, &t);
            EXPECT_EQ(t.pos, QVVector());
            EXPECT_EQ(t.rot.w, 1.0f);
            return r;
        },
        [&] { QVResult r = sim.GetRigidBodyCenterOfMass(nullptr, &v); EXPECT_EQ(v, QVVector()); return r; },
        [&] { QVResult r = sim.GetRigidBodyInertiaTensor(nullptr, &m); EXPECT_EQ(m.m[0], 1.0f); return r; },
        [&] { m.m[5] = 3; QVResult r = sim.GetRigidBodyInverseInertiaTensor(nullptr, &m); EXPECT_EQ(m.m[5], 1.0f); return r; },
        [&] { QVResult r = sim.GetRigidBodyObject(nullptr, &object); EXPECT_EQ(object, nullptr); return r; },
        [&] { return sim.SetRigidBodyCollisionInfo(nullptr, 1, 1); },
        [&] { u = 5; QVResult r = sim.GetRigidBodyCollisionInfo(nullptr, &u, &u); EXPECT_EQ(u, 0u); return r; },
        [&] { return sim.SetRigidBodyCollisionLayer(nullptr, 1); },
        [&] { return sim.SetRigidBodySystemGroup(nullptr, 1); },
        [&] { b = true; QVResult r = sim.GetRigidBodyCollisionsEnabled(nullptr, &b); EXPECT_FALSE(b); return r; },
        [&] { return sim.EnableRigidBodyCollisions(nullptr, true); },
        [&] { return sim.SetRigidBodyFriction(nullptr, 0.5f); },
        [&] { f = 5; QVResult r = sim.GetRigidBodyFriction(nullptr, &f); EXPECT_EQ(f, 0.0f); return r; },
        [&] { return sim.SetRigidBodyRestitution(nullptr, 0.5f); },
        [&] { f = 5; QVResult r = sim.GetRigidBodyRestitution(nullptr, &f); EXPECT_EQ(f, 0.0f); return r; },
        [&] { return sim.SetRigidBodyVelocity(nullptr, {}); },
        [&] { v = {1, 1, 1}; QVResult r = sim.GetRigidBodyVelocity(nullptr, &v); EXPECT_EQ(v, QVVector()); return r; },
        [&] { return sim.SetRigidBodyAngularVelocity(nullptr, {}); },
        [&] { v = {1, 1, 1}; QVResult r = sim.GetRigidBodyAngularVelocity(nullptr, &v); EXPECT_EQ(v, QVVector()); return r; },
        [&] { return sim.ApplyRigidBodyImpulse(nullptr, {}, {1, 0, 0}, 1.0f); },
        [&] { return sim.ApplyRigidBodyImpulseVector(nullptr, {}, {}); },
        [&] { return sim.ApplyRigidBodyAngularImpulse(nullptr, {}); },
        [&] { b = true; QVResult r = sim.IsRigidBodyActive(nullptr, &b); EXPECT_FALSE(b); return r; },
        [&] { return sim.DestroyContactListener(nullptr); },
        [&] { return sim.RemoveRigidBodyFromWorld(nullptr); },
        [&] { return sim.KeyframeRigidBody(nullptr, QVRigidTransform(), 0.0f); },
        [&] { return sim.GetClosestPoint(nullptr, nullptr, &v, &f); },
        [&] { return sim.AddConstraintDataRef(nullptr); },
        [&] { return sim.ReleaseConstraintData(nullptr); },
        [&] { return sim.RemoveConstraint(nullptr); },
        [&] { return sim.WakeConstraintBodies(nullptr); },
        [&] { return sim.AddConstraintRef(nullptr); },
        [&] { return sim.ReleaseConstraint(nullptr); },
        [&] { b = false; QVResult r = sim.IsConstraintBroken(nullptr, &b); EXPECT_TRUE(b); return r; },
        [&] { return sim.SetConstraintBroken(nullptr, true); },
        [&] { return sim.SetConstraintBreakCallback(nullptr, nullptr, nullptr); },
        [&] { return sim.AddPhantomShapeRef(nullptr); },
        [&] { return sim.ReleasePhantomShape(nullptr); },
        [&] { u = 5; QVResult r = sim.GetPhantomBodyCount(nullptr, &u); EXPECT_EQ(u, 0u); return r; },
        [&] { u = 5; QVResult r = sim.GetPhantomBodies(nullptr, &body, 1, &u); EXPECT_EQ(u, 0u); return r; },
        [&] { return sim.AddActionRef(nullptr); },
        [&] { return sim.ReleaseAction(nullptr); },
        [&] { return sim.SetActionCallback(nullptr, nullptr, nullptr); },
        [&] { body = nullptr; QVResult r = sim.GetWorldModelRigidBody(nullptr, &body); EXPECT_EQ(body, nullptr); return r; },
        [&] { u = 5; QVResult r = sim.GetModelPhysicsNodeCount(nullptr, &u); EXPECT_EQ(u, 0u); return r; },
        [&] { return sim.GetModelPhysicsNodeRigidBody(nullptr, 0, &body); },
        [&] { return sim.GetModelNodeRigidBody(nullptr, 0, &body); },
        [&] { return sim.SetObjectCollisionLayer(nullptr, 1); },
    };
    // The trace adds the row's index, counted from 0, to a failure message, since a lambda has no
    // name to print. EXPECT lets the loop go on, so one run shows every row that fails.
    int slot = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(slot++);
        EXPECT_EQ(call(), QV_INVALIDPARAMS);
    }
    // Creators give null.
    EXPECT_EQ(sim.CreateTransformShape(QVRigidTransform(), nullptr), nullptr);
    // An empty list is refused just like a null handle, so no shape without children comes into
    // being.
    EXPECT_EQ(sim.CreateListShape(0, nullptr), nullptr);
    EXPECT_EQ(sim.CreateBvShape(nullptr, nullptr), nullptr);
    EXPECT_EQ(sim.CreatePhantomBvShape(nullptr, nullptr), nullptr);
    EXPECT_EQ(sim.CreateContactListener(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(sim.CreateAction(nullptr), nullptr);
    EXPECT_EQ(sim.CreateConstraint(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(sim.CreateBreakableData(nullptr, 1.0f), nullptr);
    // The name makes no difference here: with no world loaded there is no world model to take a
    // shape from.
    EXPECT_EQ(sim.GetWorldModelShape("Door", &t), nullptr);
}

// Without a world nothing is made, and the slots that need it refuse a
// handle before they look at it.
TEST(PhysicsSimWithoutWorld, CreatorsGiveNullAndWorldHandlesAreNotRead) {
    IQVPhysicsSim& sim = *g_pSimServer;
    ASSERT_EQ(sim.GetPhysicsWorld(), nullptr);
    // Real storage behind the fake handles, so that they are neither null nor wild. A write
    // through a handle to these four bytes, such as a changed count, would show in the last check
    // of the test.
    std::uint32_t word = 0;
    auto* const shape = reinterpret_cast<CPhysicsShape*>(&word);
    auto* const body = reinterpret_cast<CPhysicsRigidBody*>(&word);
    auto* const data = reinterpret_cast<CPhysicsConstraintData*>(&word);
    auto* const constraint = reinterpret_cast<CPhysicsConstraintInstance*>(&word);
    // The shape handle is not null and the other arguments are plain values, so the missing world
    // has to be what makes this fail, before the shape is touched.
    EXPECT_EQ(sim.CreateRigidBody(shape, QVRigidTransform(), false, 1, 0, 0.5f, 0.4f), nullptr);
    EXPECT_EQ(sim.CreateConstraint(body, body, data), nullptr);
    EXPECT_EQ(sim.CreateBreakableConstraint(body, nullptr, data), nullptr);
    EXPECT_EQ(sim.CreateBreakableData(data, 1.0f), nullptr);
    EXPECT_EQ(sim.CreateAction(body), nullptr);
    EXPECT_EQ(sim.RemoveConstraint(constraint), QV_INVALIDPARAMS);
    EXPECT_EQ(sim.WakeConstraintBodies(constraint), QV_INVALIDPARAMS);
    // Sevens mark the output as untouched. Unlike the getters that write a neutral value when
    // refused, the closest-point query leaves the point as the caller had it.
    QVVector point{7, 7, 7};
    float distance = 7.0f;
    EXPECT_EQ(sim.GetClosestPoint(body, body, &point, &distance), QV_INVALIDPARAMS);
    EXPECT_EQ(point, QVVector(7, 7, 7));
    EXPECT_EQ(word, 0u);
}

// With no world the answer is a code of its own and not the one for bad parameters, so a caller
// can tell "too early" from "wrong". The null call-back gets the same answer, and the two calls
// with outputs still write their neutral values, false and 0.
TEST(PhysicsSimWithoutWorld, TheWorldSlotsAnswerNotInitialized) {
    IQVPhysicsSim& sim = *g_pSimClient;
    ASSERT_EQ(sim.GetPhysicsWorld(), nullptr);
    // Both start away from the neutral value, so that the later checks prove a write took place.
    bool enabled = true;
    std::uint32_t group = 5;
    EXPECT_EQ(sim.EnableCollisionLayerPair(1, 2, false), QV_NOTINITIALIZED);
    EXPECT_EQ(sim.EnableCollisionLayer(1, false), QV_NOTINITIALIZED);
    EXPECT_EQ(sim.IsCollisionLayerPairEnabled(1, 2, &enabled), QV_NOTINITIALIZED);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(sim.UpdateCollisionFilter(), QV_NOTINITIALIZED);
    EXPECT_EQ(sim.NewCollisionSystemGroup(&group), QV_NOTINITIALIZED);
    EXPECT_EQ(group, 0u);
    EXPECT_EQ(sim.SetWorldCollisionCallback(nullptr, nullptr), QV_NOTINITIALIZED);
    EXPECT_EQ(sim.StepWorld(0.1f, 0.01f, 10), QV_NOTINITIALIZED);
}

// Over the server's world of the sample world.
class PhysicsSimTest : public SampleServerWorldFixture {
protected:
    // The base class has to run first, since it brings up the world that the check looks for. A
    // fatal failure in SetUp makes the test framework skip the test body, so the tests below can
    // rely on a world being there.
    void SetUp() override {
        SampleServerWorldFixture::SetUp();
        ASSERT_NE(sim_.GetPhysicsWorld(), nullptr);
    }
    // Shapes may go before the bodies built on them because a body holds its own reference: a
    // sphere's shape falls from 2 to 1 here and is let go with its body. The objects end before
    // the model database, as a model instance is bound to a model from it. The base class comes
    // last, so all of this still happens with the world up.
    void TearDown() override {
        for (CPhysicsShape* shape : shapes_) sim_.ReleaseShape(shape);
        for (CPhysicsRigidBody* body : bodies_) sim_.ReleaseRigidBody(body);
        objects_.Term();
        CModelDB::Instance().Shutdown();
        SampleServerWorldFixture::TearDown();
    }

    // Makes a sphere of mass 10 on layer 5, in group 0, with friction 0.5 and restitution 0.2.
    // Other tests compare against these numbers (layer 5, group 0, restitution 0.2), so a change
    // here has to be carried over to them.
    CPhysicsRigidBody* Sphere(const QVVector& at, float radius, bool keyframed = false) {
        CPhysicsShape* const shape = sim_.CreateSphereShape(radius, 10.0f, 0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a body. A null that gets into the lists does no harm in TearDown: releasing a null
        // handle is answered with an error code.
        EXPECT_NE(shape, nullptr);
        shapes_.push_back(shape);
        CPhysicsRigidBody* const body = sim_.CreateRigidBody(shape, QVRigidTransform(at, {}), keyframed, 5, 0, 0.5f, 0.2f);
        EXPECT_NE(body, nullptr);
        bodies_.push_back(body);
        return body;
    }
    // Calls StepWorld once per frame until the given time has passed; 2 seconds at 1/60 make 120
    // calls. The slack of 1e-4 absorbs the rounding in the summed float, which could otherwise
    // leave t just below the end and add a 121st call. A failed ASSERT returns from this helper
    // only, and the calling test goes on.
    void Step(float seconds, float frame = 1.0f / 60.0f) {
        for (float t = 0; t < seconds - 1e-4f; t += frame) ASSERT_EQ(sim_.StepWorld(frame, frame, 1), QV_OK);
    }

    // Bound when the fixture object is built, which the test framework does anew for each test, so
    // the registry must have filled the pointer by then.
    IQVPhysicsSim& sim_ = *g_pSimServer;
    // Holds one reference per entry, given back in TearDown. A test that releases a shape itself
    // must not also put it here. The first entry is the shape of the first Sphere() call, and some
    // tests count on that.
    std::vector<CPhysicsShape*> shapes_;
    // Takes bodies from Sphere() as well as bodies obtained from a getter that adds a reference,
    // such as the door's. Each entry stands for one release.
    std::vector<CPhysicsRigidBody*> bodies_;
};

// The centres are 300 apart and each radius is 50, so the gap between the surfaces is 300 - 50 -
// 50 = 200.
TEST_F(PhysicsSimTest, TwoSpheresThreeHundredApartAreTwoHundredApartAtTheirSurfaces) {
    CPhysicsRigidBody* const a = Sphere({-150, 100, 0}, 50.0f, true);
    CPhysicsRigidBody* const b = Sphere({150, 100, 0}, 50.0f, true);
    QVVector point;
    float distance = 0.0f;
    ASSERT_EQ(sim_.GetClosestPoint(a, b, &point, &distance), QV_OK);
    EXPECT_NEAR(distance, 200.0f, 0.5f);
    // The nearest surface points are at x -100 and x 100. Taking the absolute value accepts a
    // point on either sphere.
    EXPECT_NEAR(std::fabs(point.x), 100.0f, 0.5f);
    EXPECT_NEAR(point.y, 100.0f, 0.5f);
    // A body without its kit body has no routine: nothing is written.
    sim_.RemoveRigidBodyFromWorld(b);
    point = {7, 7, 7};
    // Allocated directly and not through the interface, so it has no simulated body behind it. It
    // is not in the fixture's list and is released by hand at the end.
    CPhysicsRigidBody* const empty = CPhysicsRigidBody::Alloc();
    ASSERT_NE(empty, nullptr);
    // The handle is not null, so this is reported as a failed query and not as a bad parameter.
    // The sevens in the point must survive it.
    EXPECT_EQ(sim_.GetClosestPoint(a, empty, &point, &distance), QV_ERROR);
    EXPECT_EQ(point, QVVector(7, 7, 7));
    empty->Release();
}

TEST_F(PhysicsSimTest, KeyframingTeleportsAtZeroAndMovesInTheGivenTime) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f, true);
    // Time zero means a teleport: the new height of 150 must be readable at once, with no step in
    // between, and the jump must leave no speed behind.
    ASSERT_EQ(sim_.KeyframeRigidBody(body, QVRigidTransform({0, 150, 0}, {}), 0.0f), QV_OK);
    QVRigidTransform now;
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &now), QV_OK);
    EXPECT_NEAR(now.pos.y, 150.0f, 1e-3f);
    QVVector velocity;
    ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-3f);

    // With a time above zero the body is only given the speed that gets it there: 170 - 150 = 20
    // units in 0.1 s is 200 units per second. The position follows when the world is stepped.
    ASSERT_EQ(sim_.KeyframeRigidBody(body, QVRigidTransform({0, 170, 0}, {}), 0.1f), QV_OK);
    ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
    EXPECT_NEAR(velocity.y, 200.0f, 0.5f);
    // One step of exactly the keyframe's time: 150 + 200 * 0.1 = 170. A shorter step would leave
    // the body on its way.
    ASSERT_EQ(sim_.StepWorld(0.1f, 0.1f, 1), QV_OK);
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &now), QV_OK);
    EXPECT_NEAR(now.pos.y, 170.0f, 0.5f);
}

// A time that is negative, or so short that the speeds reaching the target
// would not fit a float, is refused with the body as it was.
TEST_F(PhysicsSimTest, KeyframingRefusesTimesTheTargetCannotBeReachedIn) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f, true);
    // A small speed serves as a marker. If a refused call had already changed the body, the 3
    // would be gone.
    ASSERT_EQ(sim_.SetRigidBodyVelocity(body, {0, 3, 0}), QV_OK);
    const QVRigidTransform far({5000, 100, 0}, {});
    // A half turn at the body's own position, so the distance is zero and only the turning speed
    // can be too large.
    const QVRigidTransform turned({0, 100, 0}, QVRotation(0, 1, 0, 0));
    // A float ends near 3.4e38. Going 5000 units in 1e-37 s needs 5e40 units per second, and half
    // a turn in 5e-39 s needs about 6e38 radians per second, so neither fits. For 1e-44 s even 1 /
    // seconds overflows. The targets are held by reference, so the transforms above must outlive
    // the table.
    const struct {
        const char* what;
        const QVRigidTransform& target;
        float seconds;
    } rows[] = {
        {"negative", far, -0.1f},
        {"too short for the distance", far, 1e-37f},
        {"too short to turn", turned, 5e-39f},
        {"no inverse", far, 1e-44f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(sim_.KeyframeRigidBody(body, row.target, row.seconds), QV_INVALIDPARAMS);
        QVVector velocity;
        ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
        EXPECT_EQ(velocity, QVVector(0, 3, 0));
        // The same variable is used again for the turning speed. It must still be zero, so a
        // refusal may not leave one of the two speeds set and the other not.
        ASSERT_EQ(sim_.GetRigidBodyAngularVelocity(body, &velocity), QV_OK);
        EXPECT_EQ(velocity, QVVector());
    }
    // Short, but within reach.
    ASSERT_EQ(sim_.KeyframeRigidBody(body, far, 1e-30f), QV_OK);
    QVVector velocity;
    ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
    EXPECT_TRUE(IsFinite(velocity));
    // 5000 / 1e-30 is 5e33 units per second: huge, but within a float, so the call is accepted and
    // the speed stays finite.
    EXPECT_GT(velocity.x, 1e30f);
}

TEST_F(PhysicsSimTest, TeleportingAWorldModelsBodyTellsItsObject) {
    // A lift the physics moves follows its body.
    CWorldModelObject* const lift = BindWorldModel("Lift", kFlags2ClientPhysics);
    CPhysicsRigidBody* body = nullptr;
    ASSERT_EQ(sim_.GetWorldModelRigidBody(lift, &body), QV_OK);
    ASSERT_NE(body, nullptr);
    // One reference belongs to the lift and one was added for the caller by the getter, which is
    // why the test has to release the body further down.
    EXPECT_EQ(body->GetRefCount(), 2u);
    QVRigidTransform at;
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &at), QV_OK);
    const QVVector before = lift->pos;
    at.pos.y += 30.0f;
    ASSERT_EQ(sim_.KeyframeRigidBody(body, at, 0.0f), QV_OK);
    // No step runs between the keyframe call and this check, so the object must have been told of
    // the new position inside the call itself.
    EXPECT_NEAR(lift->pos.y, before.y + 30.0f, 0.05f);
    CQVObject* owner = nullptr;
    ASSERT_EQ(sim_.GetRigidBodyObject(body, &owner), QV_OK);
    EXPECT_EQ(owner, lift);
    ASSERT_EQ(sim_.ReleaseRigidBody(body), QV_OK);
    // A world model is not a model, nor a model a world model.
    std::uint32_t count = 0;
    EXPECT_EQ(sim_.GetModelPhysicsNodeCount(lift, &count), QV_INVALIDPARAMS);
}

TEST_F(PhysicsSimTest, NonFiniteValuesNeverReachTheKit) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f);
    // The position is kept for comparison after all the refused calls.
    QVRigidTransform placed;
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &placed), QV_OK);
    const QVVector bad{kNaN, 0, 0};
    EXPECT_EQ(sim_.SetRigidBodyTransform(body, QVRigidTransform(bad, {})), QV_INVALIDPARAMS);
    // Every number here is finite, yet a rotation of four zeros has no length and cannot be
    // normalized, so it is refused like a NaN.
    EXPECT_EQ(sim_.SetRigidBodyTransform(body, QVRigidTransform({}, {0, 0, 0, 0})), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.KeyframeRigidBody(body, QVRigidTransform(), kNaN), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.SetRigidBodyVelocity(body, bad), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.SetRigidBodyAngularVelocity(body, bad), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.ApplyRigidBodyImpulse(body, {}, {1, 0, 0}, kNaN), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.ApplyRigidBodyImpulseVector(body, bad, {1, 0, 0}), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.ApplyRigidBodyAngularImpulse(body, bad), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.SetRigidBodyFriction(body, kNaN), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.SetRigidBodyRestitution(body, kNaN), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.StepWorld(kNaN, 0.01f, 1), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.CreateSphereShape(kNaN, 1.0f, 0), nullptr);
    // The child shape is a good one, so only the transform can be the reason for the null.
    EXPECT_EQ(sim_.CreateTransformShape(QVRigidTransform(bad, {}), shapes_[0]), nullptr);
    QVRigidTransform after;
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &after), QV_OK);
    // Exact equality is right here. The one StepWorld call was refused too, so no time has passed
    // and the body cannot have fallen.
    EXPECT_EQ(after.pos, placed.pos);
    QVVector velocity;
    ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
    EXPECT_TRUE(IsFinite(velocity));
    float restitution = 0.0f;
    ASSERT_EQ(sim_.GetRigidBodyRestitution(body, &restitution), QV_OK);
    // This is the 0.2 given by Sphere(): the refused NaN did not replace it.
    EXPECT_NEAR(restitution, 0.2f, 1e-6f);
}

// A body acts on its layer's low five bits: a layer above 31 is refused
// rather than kept as a number the body does not act on.
TEST_F(PhysicsSimTest, CollisionLayersAboveThirtyOneAreRefused) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f);
    CWorldModelObject* const lift = BindWorldModel("Lift");
    ASSERT_NE(lift->rigidBody, nullptr);
    // The lift's own layer is read and not assumed, so the test does not depend on what the sample
    // world gives it.
    const std::uint32_t liftLayer = lift->rigidBody->GetLayer();
    const struct {
        const char* what;
        // A common signature lets one loop drive three calls that differ in target and in number
        // of arguments.
        std::function<QVResult(std::uint32_t layer)> set;
    } slots[] = {
        {"28", [&](std::uint32_t layer) { return sim_.SetRigidBodyCollisionInfo(body, layer, 3); }},
        {"30", [&](std::uint32_t layer) { return sim_.SetRigidBodyCollisionLayer(body, layer); }},
        {"90", [&](std::uint32_t layer) { return sim_.SetObjectCollisionLayer(lift, layer); }},
    };
    for (const auto& slot : slots) {
        // Masked to five bits these would turn into 0, 8 and 31, all usable layers. Cutting them
        // down silently would therefore move the body to a layer nobody asked for.
        for (const std::uint32_t layer : {32u, 40u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::string(slot.what) + " layer " + std::to_string(layer));
            EXPECT_EQ(slot.set(layer), QV_INVALIDPARAMS);
            std::uint32_t held = 0;
            std::uint32_t group = 9;
            ASSERT_EQ(sim_.GetRigidBodyCollisionInfo(body, &held, &group), QV_OK);
            // Sphere()'s layer and group are read back after every call, also when the call was
            // aimed at the lift. The group matters for the first slot, which passes 3 along with
            // the bad layer and must not store half of its input.
            EXPECT_EQ(held, 5u);
            EXPECT_EQ(group, 0u);
            EXPECT_EQ(lift->rigidBody->GetLayer(), liftLayer);
        }
    }
    ASSERT_EQ(sim_.SetRigidBodyCollisionLayer(body, 31), QV_OK);
    EXPECT_EQ(body->GetLayer(), 31u);
    // The layer is kept both in the body's own field and in the filter word used for collisions.
    // At 31, the highest one allowed, the two have to agree.
    EXPECT_EQ(GetFilterLayer(body->GetFilterInfo()), 31u);
    ASSERT_EQ(sim_.SetObjectCollisionLayer(lift, 31), QV_OK);
    EXPECT_EQ(lift->rigidBody->GetLayer(), 31u);
}

// On live handles: a null output, a value that is not a finite number or
// an object of the wrong kind gives 60 (null from a creator).
TEST_F(PhysicsSimTest, LiveHandlesWithNullOutputsAndBadValuesAreRefused) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f);
    CPhysicsShape* const shape = shapes_[0];
    CPhysicsPhantomShape* const phantom = sim_.CreatePhantomShape();
    ASSERT_NE(phantom, nullptr);
    // Plain constraint data with one reference, owned by this test. The rows below try to build on
    // it, and the count is checked afterwards.
    CPhysicsConstraintData* const data = sim_.CreateBallAndSocketData({0, 0, 0}, {0, 10, 0});
    ASSERT_NE(data, nullptr);
    // This object is neither a model nor a world model, so the calls for either kind must refuse
    // it. The lift is a world model and serves as the wrong kind for the model calls only.
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* plain = nullptr;
    ASSERT_EQ(om_CreateObject(objects_, &owner_, info, &plain), QV_OK);
    CWorldModelObject* const lift = BindWorldModel("Lift");
    CPhysicsRigidBody* got = nullptr;
    std::uint32_t u = 0;
    // A world is loaded here, so a refusal comes from the arguments and not from a missing world.
    // Layers run from 0 to 31: 32 is out of range for both layer calls, and a pair that includes
    // layer 0 cannot be switched either.
    const std::function<QVResult()> refused[] = {
        [&] { return sim_.GetShapeMass(shape, nullptr); },
        [&] { return sim_.GetShapeVolume(shape, nullptr); },
        [&] { return sim_.EnumerateShapeGeometry(shape, nullptr, QVRigidTransform()); },
        [&] { return sim_.GetRigidBodyShape(body, nullptr); },
        [&] { return sim_.IsRigidBodyKeyframed(body, nullptr); },
        [&] { return sim_.GetRigidBodyTransform(body, nullptr); },
        [&] { return sim_.GetRigidBodyCenterOfMass(body, nullptr); },
        [&] { return sim_.GetRigidBodyInertiaTensor(body, nullptr); },
        [&] { return sim_.GetRigidBodyInverseInertiaTensor(body, nullptr); },
        [&] { return sim_.GetRigidBodyObject(body, nullptr); },
        [&] { return sim_.GetRigidBodyCollisionInfo(body, &u, nullptr); },
        [&] { return sim_.GetRigidBodyCollisionsEnabled(body, nullptr); },
        [&] { return sim_.GetRigidBodyFriction(body, nullptr); },
        [&] { return sim_.GetRigidBodyRestitution(body, nullptr); },
        [&] { return sim_.GetRigidBodyVelocity(body, nullptr); },
        [&] { return sim_.GetRigidBodyAngularVelocity(body, nullptr); },
        [&] { return sim_.IsRigidBodyActive(body, nullptr); },
        [&] { return sim_.GetClosestPoint(body, body, nullptr, nullptr); },
        [&] { return sim_.IsConstraintBroken(data, nullptr); },
        [&] { return sim_.GetPhantomBodyCount(phantom, nullptr); },
        [&] { return sim_.GetPhantomBodies(phantom, &got, 1, nullptr); },
        [&] { return sim_.IsCollisionLayerPairEnabled(1, 2, nullptr); },
        [&] { return sim_.IsCollisionLayerPairEnabled(1, 32, reinterpret_cast<bool*>(&u)); },
        [&] { return sim_.NewCollisionSystemGroup(nullptr); },
        [&] { return sim_.EnableCollisionLayerPair(0, 5, false); },
        [&] { return sim_.EnableCollisionLayer(32, false); },
        [&] { return sim_.StepWorld(1.0f / 60.0f, std::numeric_limits<float>::infinity(), 1); },
        [&] { return sim_.EnumerateShapeGeometry(shape, nullptr, QVRigidTransform({kNaN, 0, 0}, {})); },
        [&] { return sim_.KeyframeRigidBody(body, QVRigidTransform({}, {0, 0, 0, 0}), 0.1f); },
        [&] { return sim_.GetWorldModelRigidBody(plain, &got); },
        [&] { return sim_.GetWorldModelRigidBody(lift, nullptr); },
        [&] { return sim_.GetModelPhysicsNodeCount(plain, &u); },
        [&] { return sim_.GetModelPhysicsNodeRigidBody(plain, 0, &got); },
        [&] { return sim_.GetModelPhysicsNodeRigidBody(lift, 0, &got); },
        [&] { return sim_.GetModelNodeRigidBody(plain, 0, &got); },
        [&] { return sim_.GetModelNodeRigidBody(lift, 0, &got); },
        [&] { return sim_.SetObjectCollisionLayer(plain, 1); },
    };
    int row = 0;
    for (const auto& call : refused) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(call(), QV_INVALIDPARAMS);
    }
    // Several refused rows were given this pointer. Had one of them handed out a body, its
    // reference would have no owner.
    EXPECT_EQ(got, nullptr);

    const QVVector bad{kNaN, 0, 0};
    const QVVector inf{std::numeric_limits<float>::infinity(), 0, 0};
    const QVVector up{0, 1, 0};
    // Only the third limit is NaN, so each of the values has to be looked at. The array below it
    // is all finite and goes with a NaN in the last argument, which keeps the two faults apart.
    const float limits[5] = {0, 1, kNaN, 0, 0};
    const float fine[5] = {0, 1, 0, 1, 0};
    // The creators return different pointer types, and all of them convert to void*, so one table
    // can hold them. In the last two rows a body joined to itself and a joint without data are
    // refused; a null second body alone would be allowed, as it stands for the world.
    const std::function<void*()> unmade[] = {
        [&] { return sim_.GetWorldModelShape(nullptr, nullptr); },
        [&] { return sim_.CreateSphereShape(10.0f, kNaN, 0); },
        [&] { return sim_.CreateBoxShape(inf, 1.0f, 0, 0.0f); },
        [&] { return sim_.CreateBoxShape({1, 1, 1}, 1.0f, 0, kNaN); },
        [&] { return sim_.CreateCapsuleShape(bad, up, 5.0f, 1.0f, 0); },
        [&] { return sim_.CreateCapsuleShape({}, up, kNaN, 1.0f, 0); },
        [&] { return sim_.CreateRigidBody(nullptr, QVRigidTransform(), false, 1, 0, 0.5f, 0.4f); },
        [&] { return sim_.CreateRigidBody(shape, QVRigidTransform(bad, {}), false, 1, 0, 0.5f, 0.4f); },
        [&] { return sim_.CreateRigidBody(shape, QVRigidTransform({}, {0, 0, 0, 0}), false, 1, 0, 0.5f, 0.4f); },
        [&] { return sim_.CreateRigidBody(shape, QVRigidTransform(), false, 1, 0, kNaN, 0.4f); },
        [&] { return sim_.CreateRigidBody(shape, QVRigidTransform(), false, 1, 0, 0.5f, kNaN); },
        [&] { return sim_.CreateContactListener(body, nullptr, nullptr); },
        [&] { return sim_.CreateBallAndSocketData(bad, {}); },
        [&] { return sim_.CreateStiffSpringData({}, up, kNaN); },
        [&] { return sim_.CreateHingeData({}, {}, inf, up); },
        [&] { return sim_.CreateLimitedHingeData({}, {}, up, up, up, up, 0.0f, kNaN, 0.0f); },
        [&] { return sim_.CreateRagdollData({}, {}, up, up, up, up, limits, 0.0f); },
        [&] { return sim_.CreateRagdollData({}, {}, up, up, up, up, fine, kNaN); },
        [&] { return sim_.CreateRagdollData({}, {}, up, up, up, up, nullptr, 0.0f); },
        [&] { return sim_.CreateWheelData({}, {}, up, up, bad, 0.0f, 1.0f, 0.5f, 0.5f); },
        [&] { return sim_.CreateWheelData({}, {}, up, up, up, 0.0f, 1.0f, kNaN, 0.5f); },
        [&] { return sim_.CreatePrismaticData({}, {}, up, up, up, bad, 0.0f, 1.0f, 0.0f); },
        [&] { return sim_.CreatePrismaticData({}, {}, up, up, up, up, 0.0f, kNaN, 0.0f); },
        [&] { return sim_.CreateBreakableData(data, kNaN); },
        [&] { return sim_.CreateConstraint(body, body, data); },
        [&] { return sim_.CreateConstraint(body, nullptr, nullptr); },
    };
    row = 0;
    for (const auto& make : unmade) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(make(), nullptr);
    }
    // Many refused creators were given this shape, and none may have kept a reference to it.
    EXPECT_EQ(shape->GetRefCount(), 2u);  // the test's and the body's
    // Still 1: neither the refused breakable record nor the refused joint held on to the data.
    EXPECT_EQ(data->GetRefCount(), 1u);
    // The refused contact listener must not stay attached to the body.
    EXPECT_EQ(body->HasListeners(), false);
    ASSERT_EQ(sim_.ReleaseConstraintData(data), QV_OK);
    ASSERT_EQ(sim_.ReleasePhantomShape(phantom), QV_OK);
}

TEST_F(PhysicsSimTest, RestitutionIsSetAndClampedFrictionApart) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f);
    ASSERT_EQ(sim_.SetRigidBodyFriction(body, 0.9f), QV_OK);
    // 3 lies above the top of the range and is stored as 1, not refused as a NaN would be.
    // Friction is set first and read last, which shows that the restitution call did not write to
    // it.
    ASSERT_EQ(sim_.SetRigidBodyRestitution(body, 3.0f), QV_OK);
    float value = 0.0f;
    ASSERT_EQ(sim_.GetRigidBodyRestitution(body, &value), QV_OK);
    // Compared exactly, because the limit itself is stored and 1 has no rounding in a float.
    EXPECT_EQ(value, 1.0f);
    ASSERT_EQ(sim_.GetRigidBodyFriction(body, &value), QV_OK);
    EXPECT_NEAR(value, 0.9f, 1e-6f);
}

TEST_F(PhysicsSimTest, ListShapesRefuseNullEntriesAndShapesCountReferences) {
    CPhysicsShape* const sphere = sim_.CreateSphereShape(10.0f, 1.0f, 7);
    ASSERT_NE(sphere, nullptr);
    // The good shape comes before the null on purpose. If the call takes a reference on it before
    // reaching the null, it has to give it back, and the count must still be 1.
    CPhysicsShape* const withHole[] = {sphere, nullptr};
    EXPECT_EQ(sim_.CreateListShape(2, withHole), nullptr);
    EXPECT_EQ(sphere->GetRefCount(), 1u);
    // The same shape twice is allowed and counted per entry: 1 held by the test plus 2 held by the
    // list makes 3. The masses add up per entry as well, 1 + 1 = 2.
    CPhysicsShape* const pair[] = {sphere, sphere};
    CPhysicsShape* const list = sim_.CreateListShape(2, pair);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(sphere->GetRefCount(), 3u);
    float mass = 0.0f;
    ASSERT_EQ(sim_.GetShapeMass(list, &mass), QV_OK);
    EXPECT_NEAR(mass, 2.0f, 1e-5f);
    // Releasing the list's only reference gives back both of the references it held, taking the
    // sphere from 3 to 1.
    ASSERT_EQ(sim_.ReleaseShape(list), QV_OK);
    EXPECT_EQ(sphere->GetRefCount(), 1u);
    ASSERT_EQ(sim_.ReleaseShape(sphere), QV_OK);
}

TEST_F(PhysicsSimTest, PhantomsWithoutRoomAnswerNothing) {
    CPhysicsPhantomShape* const phantom = sim_.CreatePhantomShape();
    ASSERT_NE(phantom, nullptr);
    CPhysicsRigidBody* list[1] = {};
    std::uint32_t count = 5;
    // Room for zero bodies is a valid request and succeeds. The count must still be written, so
    // the 5 turns into 0.
    EXPECT_EQ(sim_.GetPhantomBodies(phantom, list, 0, &count), QV_OK);
    EXPECT_EQ(count, 0u);
    // Room for one body but no array to put it in is refused, so the pointer is checked once the
    // room is above zero.
    EXPECT_EQ(sim_.GetPhantomBodies(phantom, nullptr, 1, &count), QV_INVALIDPARAMS);
    ASSERT_EQ(sim_.ReleasePhantomShape(phantom), QV_OK);
}

TEST_F(PhysicsSimTest, BreakableDataIsTheGamesOwnRecordOverTheData) {
    CPhysicsConstraintData* const data = sim_.CreateBallAndSocketData({0, 0, 0}, {0, 10, 0});
    ASSERT_NE(data, nullptr);
    // The record refers to the plain data and holds a reference to it, so the data outlives the
    // test's own release if the record is still there.
    CPhysicsConstraintData* const breakable = sim_.CreateBreakableData(data, 5.0f);
    ASSERT_NE(breakable, nullptr);
    bool broken = true;
    ASSERT_EQ(sim_.IsConstraintBroken(breakable, &broken), QV_OK);
    EXPECT_FALSE(broken);
    // Here the flag is set by hand, with no joint and no force involved. It lives in the record,
    // so it can be read back before any constraint exists.
    ASSERT_EQ(sim_.SetConstraintBroken(breakable, true), QV_OK);
    ASSERT_EQ(sim_.IsConstraintBroken(breakable, &broken), QV_OK);
    EXPECT_TRUE(broken);
    // Plain data is not breakable.
    EXPECT_EQ(sim_.IsConstraintBroken(data, &broken), QV_INVALIDPARAMS);
    // Records do not nest: only plain data can be made breakable.
    EXPECT_EQ(sim_.CreateBreakableData(breakable, 1.0f), nullptr);

    CPhysicsRigidBody* const a = Sphere({0, 100, 0}, 10.0f);
    CPhysicsRigidBody* const b = Sphere({0, 120, 0}, 10.0f);
    CPhysicsConstraintInstance* const joint = sim_.CreateBreakableConstraint(a, b, breakable);
    ASSERT_NE(joint, nullptr);
    // Everything goes in the reverse order of its making: the joint, then the record it was made
    // from, then the data under the record.
    ASSERT_EQ(sim_.RemoveConstraint(joint), QV_OK);
    ASSERT_EQ(sim_.ReleaseConstraintData(breakable), QV_OK);
    ASSERT_EQ(sim_.ReleaseConstraintData(data), QV_OK);
}

// A body never comes back into a world it left, nor into another side's or
// the next level's: joints and actions on it would never act, so none is
// made.
TEST_F(PhysicsSimTest, JointsAndActionsTakeOnlyBodiesOfTheSidesWorld) {
    // Both stale bodies stay valid handles for the whole test because the fixture's list keeps a
    // reference to each. What they lack is a place in the current world, and that is what the
    // creators have to look at.
    CPhysicsRigidBody* const removed = Sphere({0, 100, 0}, 10.0f);
    ASSERT_EQ(sim_.RemoveRigidBodyFromWorld(removed), QV_OK);
    CPhysicsRigidBody* const before = Sphere({0, 200, 0}, 10.0f);
    // Replaces the world, so the sphere made just before now belongs to one that is gone, although
    // its handle still works.
    ReloadSampleWorld();
    ASSERT_NE(sim_.GetPhysicsWorld(), nullptr);
    BindWorldModel("PhysicsBsp");  // the world's body
    CPhysicsRigidBody* const here = Sphere({0, 100, 40}, 10.0f);
    CPhysicsConstraintData* const data = sim_.CreateBallAndSocketData({0, 0, 0}, {0, 10, 0});
    CPhysicsConstraintData* const breakable = sim_.CreateBreakableData(data, 5.0f);
    ASSERT_NE(breakable, nullptr);
    // Each stale body is tried at either end of a joint, since checking only the first body would
    // miss the second case.
    for (CPhysicsRigidBody* const stale : {removed, before}) {
        SCOPED_TRACE(stale == removed ? "removed from the world" : "of the world unloaded since");
        EXPECT_EQ(sim_.CreateConstraint(stale, here, data), nullptr);
        EXPECT_EQ(sim_.CreateConstraint(here, stale, data), nullptr);
        EXPECT_EQ(sim_.CreateBreakableConstraint(stale, here, breakable), nullptr);
        EXPECT_EQ(sim_.CreateAction(stale), nullptr);
    }
    EXPECT_EQ(data->GetRefCount(), 2u);  // the game's and the breakable record's
    // Null for the second body ties the joint to the world's own body, which is why the world
    // model was bound above. This and the next two creations show that the refusals came from the
    // stale bodies and not from the data.
    CPhysicsConstraintInstance* const joint = sim_.CreateConstraint(here, nullptr, data);
    CPhysicsRigidBody* const other = Sphere({0, 100, 80}, 10.0f);
    CPhysicsConstraintInstance* const pair = sim_.CreateConstraint(here, other, data);
    CPhysicsAction* const action = sim_.CreateAction(here);
    EXPECT_NE(joint, nullptr);
    EXPECT_NE(pair, nullptr);
    EXPECT_NE(action, nullptr);
    // The checks above do not stop the test, so any of these may be null here and is passed on
    // only if it was made.
    if (pair) sim_.RemoveConstraint(pair);
    if (joint) sim_.RemoveConstraint(joint);
    if (action) sim_.ReleaseAction(action);
    sim_.ReleaseConstraintData(breakable);
    sim_.ReleaseConstraintData(data);
}

// A call-back inside the step that steps the world again is refused.
TEST_F(PhysicsSimTest, StepWorldFromInsideTheStepIsRefused) {
    CPhysicsRigidBody* const body = Sphere({0, 100, 0}, 10.0f);
    // The call-back below captures nothing and gets a null user pointer, so it can report only
    // through statics. They keep their values if the test is repeated in one process, hence the
    // reset.
    static QVResult inner = QV_OK;
    static int runs = 0;
    inner = QV_OK;
    runs = 0;
    CPhysicsAction* const action = sim_.CreateAction(body);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(sim_.SetActionCallback(action,
                                     [](CPhysicsRigidBody*, float, void*) {
                                         ++runs;
                                         // Reaches the interface through the global pointer, since
                                         // the lambda has no access to the fixture. The world is
                                         // in the middle of a step here, and a second one would
                                         // change state that the first is still working on.
                                         inner = g_pSimServer->StepWorld(0.1f, 0.1f, 1);
                                     },
                                     nullptr),
              QV_OK);
    ASSERT_EQ(sim_.StepWorld(1.0f / 60.0f, 1.0f / 60.0f, 1), QV_OK);
    ASSERT_EQ(sim_.StepWorld(1.0f / 60.0f, 1.0f / 60.0f, 1), QV_OK);
    // Shows that the call-back really ran. The stored result started as QV_OK, so the error can
    // only have come from the nested call, while the outer steps still succeeded.
    EXPECT_GT(runs, 0);
    EXPECT_EQ(inner, QV_ERROR);
    ASSERT_EQ(sim_.ReleaseAction(action), QV_OK);
}

TEST_F(PhysicsSimTest, TheDoorsShapeAndABoxRestingOnTheFloor) {
    QVRigidTransform door;
    // Lower case here and "Door" in the lookup below must lead to the same world model, so names
    // match without regard to case. The shape comes with a reference for the caller, hence the
    // entry in the list.
    CPhysicsShape* const shape = sim_.GetWorldModelShape("door", &door);
    ASSERT_NE(shape, nullptr);
    shapes_.push_back(shape);
    std::uint32_t index = 0;
    ASSERT_TRUE(world_GetSharedBSP().FindBspIndex("Door", index));
    PhysicsShapeRef expected;
    ShapeTransformPair pair;
    ASSERT_TRUE(world_GetSharedShapes().GetShape(index, expected, &pair));
    EXPECT_EQ(shape, expected.Get());
    EXPECT_EQ(door.pos, pair.transform.pos);
    // Starts away from zero, so the check after the call proves that a failed lookup resets the
    // transform.
    QVRigidTransform none({1, 1, 1}, {});
    EXPECT_EQ(sim_.GetWorldModelShape("Window", &none), nullptr);
    EXPECT_EQ(none.pos, QVVector());

    BindWorldModel("PhysicsBsp");
    // The 16s are half sizes, so the box is 32 on a side. Lying on a floor at y 0, its centre is
    // at y 16, which is what the test expects after the fall.
    CPhysicsShape* const box = sim_.CreateBoxShape({16, 16, 16}, 10.0f, 0, 0.0f);
    ASSERT_NE(box, nullptr);
    shapes_.push_back(box);
    // Dropped with its centre at y 100, so it falls 84 units. Restitution 0 keeps it from
    // bouncing, so that it has settled when the time is up.
    CPhysicsRigidBody* const body = sim_.CreateRigidBody(box, QVRigidTransform({0, 100, 0}, {}), false, 5, 0, 0.8f, 0.0f);
    ASSERT_NE(body, nullptr);
    bodies_.push_back(body);
    Step(2.0f);
    QVRigidTransform rest;
    ASSERT_EQ(sim_.GetRigidBodyTransform(body, &rest), QV_OK);
    EXPECT_NEAR(rest.pos.y, 16.0f, 2.0f);
    QVVector velocity;
    ASSERT_EQ(sim_.GetRigidBodyVelocity(body, &velocity), QV_OK);
    // Being at the right height is not enough, as a falling box passes through it too. The low
    // speed shows that it has come to rest.
    EXPECT_LT(velocity.Mag(), 5.0f);
}

TEST_F(PhysicsSimTest, AHingeToTheWorldHoldsTheDoorOnItsAxis) {
    BindWorldModel("PhysicsBsp");
    CWorldModelObject* const doorObject = BindWorldModel("Door");
    CPhysicsRigidBody* door = nullptr;
    ASSERT_EQ(sim_.GetWorldModelRigidBody(doorObject, &door), QV_OK);
    ASSERT_NE(door, nullptr);
    // The getter added a reference for the caller, and the fixture's list gives it back.
    bodies_.push_back(door);
    // A keyframed body ignores impulses and joints, so the door has to be made dynamic before the
    // push can turn it.
    ASSERT_EQ(sim_.SetRigidBodyKeyframed(door, false), QV_OK);
    CPhysicsRigidBody* const world = sim_.GetPhysicsWorld()->GetWorldBody();
    ASSERT_NE(world, nullptr);

    // The axis runs up the door's edge at x -32.
    const QVVector pivot{-32, 64, 208};
    QVRigidTransform doorAt;
    QVRigidTransform worldAt;
    ASSERT_EQ(sim_.GetRigidBodyTransform(door, &doorAt), QV_OK);
    ASSERT_EQ(sim_.GetRigidBodyTransform(world, &worldAt), QV_OK);
    // Hinge data is given in each body's own space. The inverse of a body's transform takes a
    // world position there, so the same world pivot is written down once as seen from the door and
    // once as seen from the world body.
    const QVRigidTransform toDoor = doorAt.GetInverse();
    const QVRigidTransform toWorld = worldAt.GetInverse();
    // The pivots go through the full transform, but the axes are only rotated: a direction has no
    // position, and moving it would tilt the hinge.
    CPhysicsConstraintData* const hinge =
        sim_.CreateHingeData(toDoor.Apply(pivot), toWorld.Apply(pivot), toDoor.rot.RotateVector({0, 1, 0}),
                             toWorld.rot.RotateVector({0, 1, 0}));
    ASSERT_NE(hinge, nullptr);
    // The null second body means the world's own body, the one whose space was used for the second
    // pivot and axis.
    CPhysicsConstraintInstance* const joint = sim_.CreateConstraint(door, nullptr, hinge);
    ASSERT_NE(joint, nullptr);
    // Pushes along z at x 32, the edge opposite the axis at x -32. The lever is 64 units long and
    // at right angles to the push, so the impulse turns the door about the upright axis.
    ASSERT_EQ(sim_.ApplyRigidBodyImpulse(door, {32, 64, 208}, {0, 0, 1}, 2000.0f), QV_OK);
    Step(1.0f);
    QVRigidTransform after;
    ASSERT_EQ(sim_.GetRigidBodyTransform(door, &after), QV_OK);
    // Its pivot stayed where the axis is, and it turned about it.
    EXPECT_LT((after.Apply(toDoor.Apply(pivot)) - pivot).Mag(), 2.0f);
    // The y part of the rotation is the sine of half the angle about the upright axis. For a door
    // that starts unrotated, a change of 0.01 is about 0.02 radians, or a little over one degree.
    EXPECT_GT(std::fabs(after.rot.y - doorAt.rot.y), 0.01f);
    ASSERT_EQ(sim_.RemoveConstraint(joint), QV_OK);
    ASSERT_EQ(sim_.ReleaseConstraintData(hinge), QV_OK);
}

TEST_F(PhysicsSimTest, TheSampleCharactersPhysicsNodeBodies) {
    // Loading gives the test a reference. It is dropped once the instance is bound, and from then
    // on the instance has to keep the model alive for the reads below.
    CModel* const model = CModelDB::Instance().LoadModel("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_MODEL;
    info.pos = {0, 100, 0};
    CQVObject* object = nullptr;
    ASSERT_EQ(om_CreateObject(objects_, &owner_, info, &object), QV_OK);
    auto* const instance = dynamic_cast<CModelInstance*>(object);
    ASSERT_TRUE(instance->BindModel(model, info));
    model->DropRef();
    std::uint32_t count = 0;
    ASSERT_EQ(sim_.GetModelPhysicsNodeCount(object, &count), QV_OK);
    ASSERT_EQ(count, model->physicsNodeCount);
    ASSERT_GT(count, 0u);
    // Reaches each body in two ways, by its place among the physics nodes and by the index of the
    // model node it belongs to. The two numberings differ, so p must not be passed to the second
    // call.
    for (std::uint32_t p = 0; p < count; ++p) {
        CPhysicsRigidBody* body = nullptr;
        ASSERT_EQ(sim_.GetModelPhysicsNodeRigidBody(object, p, &body), QV_OK);
        EXPECT_EQ(body, instance->GetPhysics().GetBody(p));
        // One reference is the instance's and one the caller's. The body may still be compared
        // after the release below because the instance's reference remains.
        EXPECT_EQ(body->GetRefCount(), 2u);
        sim_.ReleaseRigidBody(body);
        CPhysicsRigidBody* onNode = nullptr;
        ASSERT_EQ(sim_.GetModelNodeRigidBody(object, model->physicsNodes[p].nodeIndex, &onNode), QV_OK);
        EXPECT_EQ(onNode, body);
        sim_.ReleaseRigidBody(onNode);
    }
    CPhysicsRigidBody* body = nullptr;
    // Valid indices end at count - 1, so count itself is the first one to be refused.
    EXPECT_EQ(sim_.GetModelPhysicsNodeRigidBody(object, count, &body), QV_INVALIDPARAMS);
    EXPECT_EQ(sim_.GetWorldModelRigidBody(object, &body), QV_INVALIDPARAMS);
    // Set on the object, the layer has to arrive at its bodies. Reading body 0 is valid because
    // the count was checked to be above zero.
    EXPECT_EQ(sim_.SetObjectCollisionLayer(object, 7), QV_OK);
    EXPECT_EQ(instance->GetPhysics().GetBody(0)->GetLayer(), 7u);

    // A model object without a model.
    CQVObject* bare = nullptr;
    // Made from the same creation data but never bound to a model. The object is of the right
    // kind, so the answer is "not initialized" and not "invalid parameters", which tells a caller
    // that the model is yet to come.
    ASSERT_EQ(om_CreateObject(objects_, &owner_, info, &bare), QV_OK);
    EXPECT_EQ(sim_.GetModelPhysicsNodeCount(bare, &count), QV_NOTINITIALIZED);
    EXPECT_EQ(sim_.GetModelPhysicsNodeRigidBody(bare, 0, &body), QV_NOTINITIALIZED);
}

}  // namespace
