/*
 * Steps small physics scenes and checks what the contact and per-substep call-backs report, and
 * what they may do to bodies while they run. Balls are placed on or above the fixture's fixed
 * floor, a recorder is hooked to the world, a listener or an action, whole substeps are run, and
 * then the recorder is read. The recorders are reached through the plain user pointer, so a
 * recorder has to outlive the steps that can call it. Lengths are in engine units: a ball of
 * radius 10 rests with its centre at y = 10.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/physics_test_support.h"
#include "world/physics/contact_listener.h"
#include "world/physics/physics_action.h"

namespace {

// Copy of one call's arguments, since position and normal arrive by pointer. The body pointers
// hold no reference and serve only to compare addresses, as a body may be gone by the time they
// are read.
struct ContactCall {
    CPhysicsRigidBody* a;
    CPhysicsRigidBody* b;
    QVVector position;
    QVVector normal;
    float speed;
    // Read inside the call, before the recorder removes or releases anything; 0 stands for a null
    // body.
    std::uint32_t refsA;
    std::uint32_t refsB;
};

// Records every call; optionally rejects, or removes or releases a body.
struct ContactRecorder {
    std::vector<ContactCall> calls;
    bool reject = false;
    // Cleared after use, so the removal happens once even if more points are reported.
    CPhysicsRigidBody* removeOnCall = nullptr;
    BodyHandle releaseOnCall;
    // Sampled right after the removal, and only when kitWorld is set, to show whether the body
    // left at once.
    std::size_t bodiesDuringCall = 0;
    KitWorld* kitWorld = nullptr;

    static void Callback(CPhysicsRigidBody* a, CPhysicsRigidBody* b, const QVVector* position, const QVVector* normal,
                         float speed, std::uint8_t* rejectFlag, void* user) {
        auto& self = *static_cast<ContactRecorder*>(user);
        // The flag has to arrive as 0, so a call-back that leaves it alone accepts the contact.
        EXPECT_EQ(*rejectFlag, 0);
        self.calls.push_back({a, b, *position, *normal, speed, a ? a->GetRefCount() : 0, b ? b->GetRefCount() : 0});
        if (self.reject) *rejectFlag = 1;
        if (self.removeOnCall) {
            self.removeOnCall->RemoveFromWorld();
            self.removeOnCall = nullptr;
            if (self.kitWorld) self.bodiesDuringCall = self.kitWorld->GetBodyCount();
        }
        if (self.releaseOnCall) self.releaseOnCall.reset();
    }
};

class PhysicsGlueTest : public PhysicsWorldFixture {
protected:
    // A fixed floor whose top is at y = 0, and a collision layer that meets it.
    void SetUp() override {
        PhysicsWorldFixture::SetUp();
        floorShape_ = Box({1000, 10, 1000});
        RigidBodyCreateInfo info = Collides();
        info.fixed = 1;
        // Half extent 10 around y = -10 spans -20 to 0.
        info.position = {0, -10, 0};
        floor_ = MakeBody(floorShape_.Get(), info);
    }
    void TearDown() override {
        // Reverse order of SetUp: the floor's handle goes before the base fixture is torn down.
        floor_.reset();
        PhysicsWorldFixture::TearDown();
    }
    // Shared by floor and balls, so they sit in one layer. Restitution 0 matters to the call
    // counts: a bouncing ball would break its contact and make a new one, which would be reported
    // again.
    static RigidBodyCreateInfo Collides(const QVVector& position = {}) {
        RigidBodyCreateInfo info;
        info.collisionsEnabled = 1;
        info.layer = 4;
        info.position = position;
        info.restitution = 0.0f;
        return info;
    }
    float HeightOf(const CPhysicsRigidBody& body) const {
        QVVector position;
        QVRotation rotation;
        body.GetTransform(position, rotation);
        return position.y;
    }
    // Elapsed time equals the fixed step, so each Step call runs one substep.
    void StepSubsteps(int count) {
        for (int i = 0; i < count; ++i) world_->Step(PhysicsFixedStep(45), PhysicsFixedStep(45), 1);
    }

    PhysicsShapeRef floorShape_;
    BodyHandle floor_;
};

// The ball starts with its lowest point exactly on the floor. The contact lasts through all 90
// substeps, and only its first appearance counts, hence one call.
TEST_F(PhysicsGlueTest, RestingContactIsReportedOnceWithItsPlaceAndNormal) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 10, 0}));
    ContactRecorder recorder;
    world_->SetCollisionCallback(&ContactRecorder::Callback, &recorder);
    StepSubsteps(90);
    // Taken off while the local recorder still exists, as the call-back works through a plain
    // pointer to it.
    world_->SetCollisionCallback(nullptr, nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    const ContactCall& call = recorder.calls[0];
    // Either order of the pair; the normal points from B towards A.
    const bool ballFirst = call.a == body.get();
    EXPECT_EQ(ballFirst ? call.b : call.a, floor_.get());
    EXPECT_NEAR(call.position.x, 0.0f, 0.5f);
    EXPECT_NEAR(call.position.y, 0.0f, 1.0f);
    EXPECT_NEAR(call.normal.y, ballFirst ? 1.0f : -1.0f, 1e-3f);
    EXPECT_NEAR(HeightOf(*body), 10.0f, 1.0f);
}

// The contact forms during the first 30 substeps, with no listener about. Attaching to the floor
// afterwards must stay silent although the ball still touches it.
TEST_F(PhysicsGlueTest, PointsMadeWhileNobodyListensAreNeverNewToALaterListener) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle resting = MakeBody(ball.Get(), Collides({0, 10, 0}));
    StepSubsteps(30);
    ASSERT_EQ(CPhysicsContactListener::GetAttachedCount(), 0u);
    ContactRecorder recorder;
    CPhysicsContactListener listener;
    listener.SetCallback(&ContactRecorder::Callback, &recorder);
    listener.Attach(floor_.get());
    EXPECT_EQ(CPhysicsContactListener::GetAttachedCount(), 1u);
    StepSubsteps(30);
    EXPECT_TRUE(recorder.calls.empty());
    // A contact made now is new.
    const BodyHandle landing = MakeBody(ball.Get(), Collides({100, 30, 0}));
    StepSubsteps(60);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(recorder.calls[0].a == landing.get() || recorder.calls[0].b == landing.get());
    // Attaching to null detaches the listener.
    listener.Attach(nullptr);
    EXPECT_EQ(CPhysicsContactListener::GetAttachedCount(), 0u);
}

// The gap is only 0.5 units (centre 10.5, radius 10), so the ball lands before gravity can add
// much speed.
TEST_F(PhysicsGlueTest, FallingContactSpeedIsTheApproachAlongTheNormalInEngineUnits) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 10.5f, 0}));
    body->SetLinearVelocity({0, -300, 0});
    ContactRecorder recorder;
    world_->SetCollisionCallback(&ContactRecorder::Callback, &recorder);
    StepSubsteps(3);
    world_->SetCollisionCallback(nullptr, nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Approaching: negative, the 300 the ball falls at plus at most two
    // substeps of gravity.
    EXPECT_LT(recorder.calls[0].speed, -300.0f);
    // Allows 45 on top of the 300. A speed left in kit units, about -3, or one with the opposite
    // sign would fail the check above.
    EXPECT_GT(recorder.calls[0].speed, -345.0f);
}

// The counts taken before stepping are the base: each body must show base + 1 inside the call and
// the base again afterwards. The number of calls is left open.
TEST_F(PhysicsGlueTest, RejectedContactIsDroppedAndTheReferenceCountsComeBack) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 10, 0}));
    const std::uint32_t ballRefs = body->GetRefCount();
    const std::uint32_t floorRefs = floor_->GetRefCount();
    ContactRecorder recorder;
    recorder.reject = true;
    world_->SetCollisionCallback(&ContactRecorder::Callback, &recorder);
    // Long enough to drop out below: the floor's underside is at y = -20, so a centre under -50 is
    // well past it.
    StepSubsteps(45);
    world_->SetCollisionCallback(nullptr, nullptr);
    ASSERT_FALSE(recorder.calls.empty());
    // Held by one more reference each while the call-back ran.
    const ContactCall& call = recorder.calls[0];
    EXPECT_EQ(call.a == body.get() ? call.refsA : call.refsB, ballRefs + 1);
    EXPECT_EQ(call.a == floor_.get() ? call.refsA : call.refsB, floorRefs + 1);
    EXPECT_EQ(body->GetRefCount(), ballRefs);
    EXPECT_EQ(floor_->GetRefCount(), floorRefs);
    // Nothing held it up: the ball fell through the floor.
    EXPECT_LT(HeightOf(*body), -50.0f);
}

TEST_F(PhysicsGlueTest, BodyListenerHearsOnlyItsBodyAndLeavesWithIt) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle heard = MakeBody(ball.Get(), Collides({0, 10, 0}));
    BodyHandle other = MakeBody(ball.Get(), Collides({100, 10, 0}));
    ContactRecorder recorder;
    CPhysicsContactListener listener;
    listener.SetCallback(&ContactRecorder::Callback, &recorder);
    listener.Attach(heard.get());
    CPhysicsContactListener second;
    second.SetCallback(&ContactRecorder::Callback, &recorder);
    second.Attach(other.get());
    // Attaching again moves the listener. If it were still on other, a call below would name that
    // body; if it were on both, there would be three calls.
    second.Attach(heard.get());
    EXPECT_EQ(second.GetAttached(), heard.get());
    StepSubsteps(10);
    // The two listeners of one body both hear its one point.
    ASSERT_EQ(recorder.calls.size(), 2u);
    for (const ContactCall& call : recorder.calls) EXPECT_TRUE(call.a == heard.get() || call.b == heard.get());

    // A listener on the other body; the body's release detaches it.
    listener.Attach(other.get());
    other.reset();
    EXPECT_EQ(listener.GetAttached(), nullptr);
    StepSubsteps(3);
    // The second listener is still on heard, but that contact is no longer new, so the count stays
    // at 2.
    EXPECT_EQ(recorder.calls.size(), 2u);
    // A body without a kit body takes no listener.
    BodyHandle empty(CPhysicsRigidBody::Alloc());
    listener.Attach(empty.get());
    EXPECT_EQ(listener.GetAttached(), nullptr);
}

// RemoveFromWorld is called in the middle of the kit world's step. The body count must still be
// unchanged inside the call and one lower once Step returns, so the removal is put off rather than
// done under the running step.
TEST_F(PhysicsGlueTest, BodyRemovedInsideAContactCallbackLeavesAfterTheSubstep) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 10, 0}));
    const std::size_t before = world_->GetKitWorld()->GetBodyCount();
    ContactRecorder recorder;
    recorder.removeOnCall = body.get();
    recorder.kitWorld = world_->GetKitWorld();
    world_->SetCollisionCallback(&ContactRecorder::Callback, &recorder);
    StepSubsteps(1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.bodiesDuringCall, before);
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), before - 1);
    EXPECT_FALSE(body->IsInWorld());
    StepSubsteps(5);
    world_->SetCollisionCallback(nullptr, nullptr);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// The recorder owns the ball's handle and resets it inside the call. By the time Step returns, the
// body has to be out of the world and its listener detached.
TEST_F(PhysicsGlueTest, BodyReleasedInsideAContactCallbackIsHeldUntilTheCallReturns) {
    const PhysicsShapeRef ball = Sphere(10);
    ContactRecorder recorder;
    recorder.releaseOnCall = MakeBody(ball.Get(), Collides({0, 10, 0}));
    CPhysicsContactListener listener;
    listener.SetCallback(&ContactRecorder::Callback, &recorder);
    listener.Attach(recorder.releaseOnCall.get());
    const std::size_t before = world_->GetKitWorld()->GetBodyCount();
    StepSubsteps(1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(listener.GetAttached(), nullptr);
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), before - 1);
    StepSubsteps(3);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// Collects the length passed to each call and the last body seen. With releaseOnCall set, an
// action is released from inside its own call-back.
struct ActionRecorder {
    std::vector<float> seconds;
    CPhysicsRigidBody* body = nullptr;
    CPhysicsAction* releaseOnCall = nullptr;
    static void Callback(CPhysicsRigidBody* body, float seconds, void* user) {
        auto& self = *static_cast<ActionRecorder*>(user);
        self.seconds.push_back(seconds);
        self.body = body;
        if (self.releaseOnCall) {
            CPhysicsAction* const action = self.releaseOnCall;
            // Cleared before Release, so a later call cannot release the same action twice.
            self.releaseOnCall = nullptr;
            action->Release();
        }
    }
};

// Two steps' worth of time must give two calls of one fixed length each, not one call with the
// doubled length. Attach takes a reference on the body and Release gives it back.
TEST_F(PhysicsGlueTest, ActionRunsOncePerSubstepWithItsLength) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 100, 0}));
    const std::uint32_t refs = body->GetRefCount();
    CPhysicsAction* const action = CPhysicsAction::Create();
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->Attach(world_.get(), body.get()));
    EXPECT_EQ(body->GetRefCount(), refs + 1);
    ActionRecorder recorder;
    action->SetCallback(&ActionRecorder::Callback, &recorder);
    const float fixed = PhysicsFixedStep(45);
    world_->Step(2 * fixed, fixed, 2);
    ASSERT_EQ(recorder.seconds.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.seconds[0], fixed);
    EXPECT_FLOAT_EQ(recorder.seconds[1], fixed);
    EXPECT_EQ(recorder.body, body.get());
    action->Release();
    EXPECT_EQ(body->GetRefCount(), refs);
    world_->Step(2 * fixed, fixed, 2);
    EXPECT_EQ(recorder.seconds.size(), 2u);
}

// Two substeps run, but the action is released in the first, so a single entry is expected and the
// body's count is back at its base.
TEST_F(PhysicsGlueTest, ActionReleasedInsideItsCallbackRunsNoMore) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 100, 0}));
    const std::uint32_t refs = body->GetRefCount();
    CPhysicsAction* const action = CPhysicsAction::Create();
    ASSERT_TRUE(action->Attach(world_.get(), body.get()));
    // A second one, made inside the step, starts with the next substep.
    CPhysicsAction* const later = CPhysicsAction::Create();
    ActionRecorder recorder;
    recorder.releaseOnCall = action;
    action->SetCallback(&ActionRecorder::Callback, &recorder);
    const float fixed = PhysicsFixedStep(45);
    world_->Step(2 * fixed, fixed, 2);
    EXPECT_EQ(recorder.seconds.size(), 1u);
    EXPECT_EQ(body->GetRefCount(), refs);
    // Attached here, between two steps, so it has added nothing so far. releaseOnCall is null
    // again, so its call only records, and one substep takes the size from 1 to 2.
    ASSERT_TRUE(later->Attach(world_.get(), body.get()));
    later->SetCallback(&ActionRecorder::Callback, &recorder);
    world_->Step(fixed, fixed, 1);
    EXPECT_EQ(recorder.seconds.size(), 2u);
    later->Release();
}

// Each refused Attach lacks one thing: the world, the body, or a kit body inside it. A refusal
// leaves the action usable, as the later success on the same object shows.
TEST_F(PhysicsGlueTest, ActionNeedsAWorldAndABodyWithAKitBody) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get(), Collides({0, 100, 0}));
    BodyHandle empty(CPhysicsRigidBody::Alloc());
    CPhysicsAction* const action = CPhysicsAction::Create();
    EXPECT_FALSE(action->Attach(nullptr, body.get()));
    EXPECT_FALSE(action->Attach(world_.get(), nullptr));
    EXPECT_FALSE(action->Attach(world_.get(), empty.get()));
    EXPECT_FALSE(action->GetKitAction());
    // Attached, then the world goes first: the handle is still safe to drop.
    ASSERT_TRUE(action->Attach(world_.get(), body.get()));
    world_->Term();
    action->Release();
}

}  // namespace
