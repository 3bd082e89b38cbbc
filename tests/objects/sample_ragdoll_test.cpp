// The sample character in a physics world: its bodies follow the walk while
// keyframed, then, all simulated, it falls onto a fixed floor as a ragdoll
// whose joints hold; a saved state loads back into the same pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "files/manager/file_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model_db.h"
#include "support/physics_model_fixture.h"
#include "support/byte_in_stream.h"
#include "world/physics/shape_primitives.h"

namespace {

constexpr float kFloorTop = -100.0f;

// A fixed floor and one instance of the sample model in the fixture's world. Both tests start with
// the model's three bodies attached to the instance and the floor below them.
class SampleRagdoll : public PhysicsModelFixture {
protected:
    void SetUp() override {
        // Comes first because the floor and the instance both need the world and the owner it
        // prepares.
        PhysicsModelFixture::SetUp();
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
        model_ = CModelDB::Instance().LoadModel("models\\sample.Model00p");
        ASSERT_NE(model_, nullptr);

        QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
        ASSERT_TRUE(box->Init({2000, 10, 2000}, 100.0f, 0, 0.0f));
        // The single reference moves from the local to the member: Detach gives it up and Adopt
        // takes it over without adding another.
        floorShape_ = PhysicsShapeRef::Adopt(box.Detach());
        floor_ = CPhysicsRigidBody::Alloc();
        RigidBodyCreateInfo info;
        info.shape = floorShape_.Get();
        // The box is 10 high on either side of its centre, so a centre at -110 puts the upper face
        // at -100.
        info.position = {0, kFloorTop - 10.0f, 0};
        info.collisionsEnabled = 1;
        info.fixed = 1;
        info.layer = 2;  // the level's static geometry
        info.world = world_.get();
        ASSERT_TRUE(floor_->Create(info));

        ObjectCreateInfo create;
        create.objectType = OBJTYPE_MODEL;
        create.flags = kFlagSolid;
        CQVObject* object = nullptr;
        ASSERT_EQ(om_CreateObject(mgr_, &owner_, create, &object), QV_OK);
        // Gives null if the manager made some other class for this type, which the next assertion
        // catches.
        instance_ = dynamic_cast<CModelInstance*>(object);
        ASSERT_NE(instance_, nullptr);
        ASSERT_TRUE(instance_->BindModel(model_, create));
        model_->DropRef();  // the instance holds its own
    }
    // Called by the base TearDown before the object manager ends and the world is released, so no
    // body outlives its world. The null checks matter because TearDown also runs after a SetUp
    // that stopped at a failed assertion.
    void BeforeWorldEnds() override {
        if (instance_) om_DestroyObject(mgr_, instance_);
        instance_ = nullptr;
        if (floor_) floor_->Release();
        floor_ = nullptr;
        floorShape_.Reset();
        CModelDB::Instance().Shutdown();
        GetFileMgr().Term();
    }

    std::uint32_t Node(const char* name) const {
        std::int32_t index = -1;
        model_->FindNode(name, &index);
        // EXPECT rather than ASSERT, since the fatal macros can only return from functions that
        // return void.
        EXPECT_GE(index, 0) << name;
        return static_cast<std::uint32_t>(index);
    }
    // Goes from name to node, from node to its physics node, and from there to the body. The named
    // node must therefore have a physics node.
    CPhysicsRigidBody& BodyOn(const char* name) const {
        return *instance_->GetPhysics().GetBody(static_cast<std::uint32_t>(model_->nodes[Node(name)]->physicsNode));
    }
    // How far apart a joint's two pivots (engine units, each in its body's
    // frame) stand in the world.
    static float PivotGap(const CPhysicsRigidBody& a, const QVVector& pivotA, const CPhysicsRigidBody& b,
                          const QVVector& pivotB) {
        return (BodyPlacement(a).Apply(pivotA) - BodyPlacement(b).Apply(pivotB)).Mag();
    }

    // Borrowed once SetUp has dropped its reference: usable as long as the instance keeps the
    // model.
    CModel* model_ = nullptr;
    CModelInstance* instance_ = nullptr;
    PhysicsShapeRef floorShape_;
    CPhysicsRigidBody* floor_ = nullptr;
};

TEST_F(SampleRagdoll, KeyframedBodiesFollowTheWalkThenTheRagdollFallsAndHolds) {
    CModelPhysics& physics = instance_->GetPhysics();
    ASSERT_EQ(model_->physicsNodeCount, 3u);
    for (std::uint32_t p = 0; p < 3; ++p) ASSERT_TRUE(physics.GetBody(p)->IsKeyframedOrFixed());

    // The cast picks the overload that takes an object instead of a model.
    const std::int32_t walk = FindModelAnimIndex(static_cast<const CQVObject*>(instance_), "walk");
    ASSERT_GE(walk, 0);
    ASSERT_TRUE(instance_->mainTracker.SetCurAnim(static_cast<std::uint32_t>(walk), false));
    float armSwing = 0.0f;
    // 30 frames of 16 ms cover 480 ms, less than one 800 ms walk, so the animation does not loop
    // during the comparison.
    for (int frame = 0; frame < 30; ++frame) {
        // The animation moves first and the world then steps by the same 16 ms, so the keyframed
        // bodies arrive at the pose that is read back below.
        instance_->UpdateAnimations(16, nullptr);
        Step(1, 0.016f);
        QVTransform wanted;
        ASSERT_TRUE(instance_->GetNodeTransform(Node("arm_l"), wanted, true));
        const QVRigidTransform at = BodyPlacement(BodyOn("arm_l"));
        ASSERT_LT((at.pos - wanted.pos).Mag(), 0.5f) << frame;
        const float dot = at.rot.x * wanted.rot.x + at.rot.y * wanted.rot.y + at.rot.z * wanted.rot.z +
                          at.rot.w * wanted.rot.w;
        // A quaternion and its negative are the same rotation, hence the absolute value. 0.9999
        // allows about 1.6 degrees between body and node.
        ASSERT_GT(std::fabs(dot), 0.9999f) << frame;
        armSwing = std::max(armSwing, std::fabs(at.rot.x));
    }
    // Guards the loop above, which would also pass if nothing moved. An x component of 0.1 means a
    // turn of at least 11 degrees.
    EXPECT_GT(armSwing, 0.1f);  // the walk swings the arm

    // Back to the bind pose, then every body simulated.
    ASSERT_TRUE(instance_->mainTracker.SetCurAnim(static_cast<std::uint32_t>(walk), false));
    // The tracker was changed directly, so the instance is told about it before the bodies are
    // placed from the new pose.
    instance_->OnAnimChanged();
    instance_->SyncPhysicsToObject();
    // -1 selects no weight set, which leaves every body simulated; with a set chosen, bodies could
    // stay keyframed. The flag set next is what lets physics drive the object.
    ASSERT_TRUE(instance_->SetPhysicsWeightSet(-1));
    instance_->SetFlags2(kFlags2ClientPhysics);
    ASSERT_TRUE(instance_->IsPhysicsDrivenNow());
    ASSERT_TRUE(physics.IsActive());
    for (std::uint32_t p = 0; p < 3; ++p) ASSERT_FALSE(physics.GetBody(p)->IsKeyframedOrFixed());

    const CPhysicsRigidBody& hips = BodyOn("hips");
    const CPhysicsRigidBody& head = BodyOn("head");
    const CPhysicsRigidBody& arm = BodyOn("arm_l");
    float startY[3];
    const CPhysicsRigidBody* const parts[3] = {&hips, &head, &arm};
    // Heights are taken before the first simulated step, so the fall is measured from the bind
    // pose.
    for (int i = 0; i < 3; ++i) startY[i] = BodyPlacement(*parts[i]).pos.y;
    // Five seconds at the default 60 frames a second, enough for the parts to fall and come to
    // rest.
    Step(300);
    float lowest = 1e9f;
    for (int i = 0; i < 3; ++i) {
        const QVVector at = BodyPlacement(*parts[i]).pos;
        EXPECT_GT(at.y, kFloorTop) << "above the floor";
        EXPECT_LT(at.y, startY[i] - 100.0f) << "fell";
        EXPECT_LT(parts[i]->GetLinearVelocity().Mag(), 5.0f) << "at rest";
        lowest = std::min(lowest, at.y);
    }
    // Positions are body origins, not surfaces, so the lowest part may lie up to 20 above the
    // floor, at -80.
    EXPECT_LT(lowest, kFloorTop + 20.0f) << "lies on the floor";
    // The neck and the shoulder still join their bodies where the model says.
    EXPECT_LT(PivotGap(hips, {0, 26, 0}, head, {0, -9, 0}), 1.5f);
    EXPECT_LT(PivotGap(hips, {-15, 25, 0}, arm, {0, 0, 0}), 1.5f);
    // The head's twist axis stays inside the neck's cones.
    const QVVector hipsUp = BodyPlacement(hips).rot.RotateVector({0, 1, 0});
    const QVVector headUp = BodyPlacement(head).rot.RotateVector({0, 1, 0});
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that. The limit of 0.75 radians is about 43 degrees.
    const float bend = std::acos(std::clamp(hipsUp.Dot(headUp), -1.0f, 1.0f));
    EXPECT_LT(bend, 0.75f);

    // The object follows the ragdoll's visibility node.
    ObjectVisBounds bounds;
    // The call returns false here but still fills in the bounds. Value 1 is the height of the
    // centre and value 3 the radius.
    EXPECT_FALSE(instance_->GetVisBounds(bounds));
    EXPECT_NEAR(bounds.values[1], BodyPlacement(hips).pos.y, 1.0f);
    EXPECT_FLOAT_EQ(bounds.values[3], model_->physicsVisRadius);
}

TEST_F(SampleRagdoll, ASavedStateLoadsBackIntoTheSamePose) {
    ASSERT_TRUE(instance_->SetPhysicsWeightSet(-1));
    instance_->SetFlags2(kFlags2ClientPhysics);
    // Lets the ragdoll fall for two thirds of a second, so the saved pose differs from the one it
    // started in.
    Step(40);
    ByteOutStream saved;
    instance_->SavePhysicsState(saved);
    // Each of the three bodies takes 118 bytes and 8 more belong to the whole state, 362 in all. A
    // change to the saved layout shows up here first.
    ASSERT_EQ(saved.Bytes().size(), 3u * 118u + 8u);
    QVRigidTransform pose[3];
    for (std::uint32_t p = 0; p < 3; ++p) pose[p] = BodyPlacement(*instance_->GetPhysics().GetBody(p));

    BodyOn("head").ApplyImpulse({0, 0, 500}, BodyPlacement(BodyOn("head")).pos);
    Step(40);
    // Proves that the state really moved away from the saved one; otherwise a load that did
    // nothing would pass.
    ASSERT_GT((BodyPlacement(*instance_->GetPhysics().GetBody(1)).pos - pose[1].pos).Mag(), 1.0f);

    ByteInStream in(saved.Bytes());
    ASSERT_TRUE(instance_->LoadPhysicsState(in));
    for (std::uint32_t p = 0; p < 3; ++p) {
        // Read straight after the load, with no step between, so the pose comes from the stream
        // and not from further simulation.
        const QVRigidTransform now = BodyPlacement(*instance_->GetPhysics().GetBody(p));
        EXPECT_NEAR((now.pos - pose[p].pos).Mag(), 0.0f, 1e-2f) << p;
        EXPECT_NEAR(std::fabs(now.rot.x * pose[p].rot.x + now.rot.y * pose[p].rot.y + now.rot.z * pose[p].rot.z +
                              now.rot.w * pose[p].rot.w),
                    1.0f, 1e-4f)
            << p;
    }
}

}  // namespace
