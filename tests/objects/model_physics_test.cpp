/*
 * Checks how a model's physics nodes become rigid bodies in a world and how those bodies and the
 * animation lead one another. Small model descriptions are loaded, bound to a rig and given bodies
 * for one shared object; the tests then switch weight sets, drive bodies, read node transforms
 * back or save and load state. The order matters: binding comes before creating bodies, and a
 * chosen weight set shows on the bodies only while the physics is active. Expected values are
 * worked out by hand from the positions in the model descriptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "files/streams/mem_streams.h"
#include "objects/instances/model_physics.h"
#include "support/byte_in_stream.h"
#include "support/physics_model_fixture.h"
#include "tools/physics/shape_record_writer.h"
#include "world/physics/constraint_instance.h"

namespace {

// root; a above it with b above a and d beside b; c beside the root (listed
// depth first, as the file numbers them). Bodies
// on a (group 3), b (group 131) and c (group 4); a ball joint between a and
// b; one weight set: a simulated, b keyframed, c simulated.
ModelDesc ThreeBodyModel() {
    ModelDesc desc;
    // These positions are in model space, while the animation below stores each node relative to
    // its parent: b stands at z 30 here and at z 20 there, because a already adds 10. Moving a
    // node means changing both lists.
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)},
                  {"a", 0, 0, At(0, 0, 10)},
                  {"b", 1, 0, At(0, 0, 30)},
                  {"d", 2, 0, At(0, 5, 30)},
                  {"c", 0, 0, At(40, 0, 0)}};
    desc.radius = 50.0f;
    ModelAnimDesc still;
    still.name = "still";
    still.keyframes = {{0, ""}};
    AddStoredAnimation(desc, still, {std::vector<QVRigidTransform>{At(0, 0, 0), At(0, 0, 10), At(0, 0, 20),
                                                                  At(0, 5, 0), At(40, 0, 0)}});
    desc.geometry = true;
    desc.physicsVisNode = 1;
    desc.physicsVisRadius = 60.0f;
    // The order here gives the body numbers used by the tests: 0 is a, 1 is b, 2 is c. They differ
    // from the node numbers 1, 2 and 4 that open the entries.
    desc.physicsNodes = {{1, At(0, 0, 2), 0.1f, 0.5f, 3, ShapeBox(4)},
                         {2, At(0, 0, 0), 0.1f, 0.5f, 131, ShapeBox(4)},
                         {4, At(0, 0, 0), 0.1f, 0.5f, 4, ShapeSphere(5)}};
    ModelConstraintDesc ball;
    ball.kind = 0;
    ball.nodeA = 1;
    ball.nodeB = 2;
    // The pivots are relative to the bodies. Body a stands at z 10 + 2 = 12, so 18 further up is z
    // 30, exactly the origin of b; the joint therefore starts without strain.
    ball.fields.pivotA = {0, 0, 18};
    ball.fields.pivotB = {0, 0, 0};
    desc.constraints = {ball};
    // Entries follow the order of the physics nodes, not of the tree. The flag picks simulated or
    // keyframed, and the number after it is the drive weight.
    desc.physicsWeightSets = {{"mixed", {{true, 0.5f, 0.0f}, {false, 0.5f, 0.0f}, {true, 0.5f, 0.0f}}}};
    return desc;
}

// One body on node "a" above the root, simulated, with the given drive weight.
ModelDesc DrivenModel(float driveWeight) {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"a", 0, 0, At(0, 0, 10)}};
    ModelAnimDesc still;
    still.name = "still";
    still.keyframes = {{0, ""}};
    AddStoredAnimation(desc, still, {std::vector<QVRigidTransform>{At(0, 0, 0), At(0, 0, 10)}});
    desc.geometry = true;
    // With no offset the body's origin is the node's own, so a wanted velocity follows directly
    // from how far the node has moved.
    desc.physicsNodes = {{1, At(0, 0, 0), 0.0f, 0.5f, 1, ShapeBox(5)}};
    desc.physicsWeightSets = {{"drive", {{true, driveWeight, 0.0f}}}};
    return desc;
}

class ModelPhysicsTest : public PhysicsModelFixture {
protected:
    // The rigs hold bodies and point into the models.
    void BeforeWorldEnds() override { rigs_.clear(); }
    PhysicsRig& Rig(const CModel& model) {
        // Holding rigs by pointer keeps earlier references valid when the vector grows, so a test
        // may bind a second rig and go on using the first.
        rigs_.push_back(std::make_unique<PhysicsRig>());
        EXPECT_TRUE(rigs_.back()->Bind(model));
        return *rigs_.back();
    }
    // A bound rig with its bodies made for an object at placement.
    PhysicsRig& Made(const CModel& model, const QVRigidTransform& placement = {}) {
        PhysicsRig& rig = Rig(model);
        // The object is placed before its pose is taken, so the pose and the placement handed to
        // CreateBodies agree. All rigs of a test share this object, and a later call moves it.
        object_.owner = &owner_;
        object_.pos = placement.pos;
        object_.rotation = placement.rot;
        ObjectCreateInfo info;
        info.flags = kFlagSolid;
        EXPECT_TRUE(rig.physics.CreateBodies(&object_, placement, rig.Pose(&object_), info));
        return rig;
    }

    // Declared before the rigs so that it is destroyed after them: the bodies keep a pointer to it
    // as their owner.
    CQVObject object_{OBJTYPE_MODEL};
    std::vector<std::unique_ptr<PhysicsRig>> rigs_;
};

TEST_F(ModelPhysicsTest, AModelWithoutPhysicsNodesMakesNothing) {
    CModel& model = Load(BaseModel());
    PhysicsRig& rig = Made(model);
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), 0u);
    // Having nothing to create still counts as success: the world is remembered, and activating
    // succeeds too.
    EXPECT_EQ(rig.physics.GetWorld(), world_.get());
    EXPECT_FALSE(rig.physics.IsActive());
    EXPECT_TRUE(rig.physics.Activate(false));
}

TEST_F(ModelPhysicsTest, CreatingNeedsAModelAnObjectAndAWorld) {
    CModel& model = Load(ThreeBodyModel());
    PhysicsRig& rig = Rig(model);
    ObjectCreateInfo info;
    // Three refusals follow, with one thing lacking in each: the object, the world behind the
    // object's owner, and the bound model.
    EXPECT_FALSE(rig.physics.CreateBodies(nullptr, {}, rig.Pose(), info));
    RecordingOwner worldless;
    CQVObject lonely(OBJTYPE_MODEL);
    lonely.owner = &worldless;
    EXPECT_FALSE(rig.physics.CreateBodies(&lonely, {}, rig.Pose(), info));
    CModelPhysics unbound;
    object_.owner = &owner_;
    EXPECT_FALSE(unbound.CreateBodies(&object_, {}, rig.Pose(), info));
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), 0u);
    // A refused creation must not leave the rig attached to a world.
    EXPECT_EQ(rig.physics.GetWorld(), nullptr);
}

TEST_F(ModelPhysicsTest, BodiesStartKeyframedAtTheAnimatedPoseAndShareGroupsByTheirFileValue) {
    CModel& model = Load(ThreeBodyModel());
    // A quarter turn about z: 0.7071068 is both the sine and the cosine of half the angle, 45
    // degrees.
    const QVRigidTransform placement({100, 0, 0}, QVRotation(0, 0, 0.7071068f, 0.7071068f));
    PhysicsRig& rig = Made(model, placement);
    CPhysicsRigidBody* const a = rig.physics.GetBody(0);
    CPhysicsRigidBody* const b = rig.physics.GetBody(1);
    CPhysicsRigidBody* const c = rig.physics.GetBody(2);
    ASSERT_TRUE(a && b && c);
    // 3 and 131 are one group of the file, so one system group.
    EXPECT_NE(a->GetSystemGroup(), 0u);
    EXPECT_EQ(a->GetSystemGroup(), b->GetSystemGroup());
    EXPECT_NE(c->GetSystemGroup(), a->GetSystemGroup());
    for (CPhysicsRigidBody* body : {a, b, c}) {
        EXPECT_TRUE(body->IsKeyframedOrFixed());
        EXPECT_EQ(body->GetLayer(), kModelBodyDefaultLayer);
        EXPECT_EQ(body->GetOwner(), &object_);
    }
    // The index counts physics nodes: b is node 2 of the tree but the second physics node, hence
    // 1.
    EXPECT_EQ(b->GetNodeIndex(), 1u);
    // a: placement x node a (0, 0, 10) x its offset (0, 0, 2).
    const QVVector expected = placement.Apply({0, 0, 12});
    // The turn about z leaves (0, 0, 12) as it is, so the body should stand at (100, 0, 12).
    const QVRigidTransform at = BodyPlacement(*a);
    EXPECT_NEAR(at.pos.x, expected.x, 1e-3f);
    EXPECT_NEAR(at.pos.y, expected.y, 1e-3f);
    EXPECT_NEAR(at.pos.z, expected.z, 1e-3f);
    // A quaternion and its negative are the same rotation, so only the size of z is compared.
    EXPECT_NEAR(std::fabs(at.rot.z), 0.7071068f, 1e-4f);
}

TEST_F(ModelPhysicsTest, TheWeightSetPicksSimulatedBodiesWhileActive) {
    CModel& model = Load(ThreeBodyModel());
    PhysicsRig& rig = Made(model);
    // Reads the state back from the bodies themselves, in the order a, b, c, and not from the
    // chosen set.
    auto simulated = [&] {
        std::vector<bool> out;
        for (std::uint32_t p = 0; p < 3; ++p) out.push_back(!rig.physics.GetBody(p)->IsKeyframedOrFixed());
        return out;
    };
    // Not active: the choice waits.
    EXPECT_TRUE(rig.physics.SetPhysicsWeightSet(0));
    EXPECT_EQ(simulated(), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(rig.physics.Activate(false));
    EXPECT_EQ(simulated(), (std::vector<bool>{true, false, true}));
    // The joint is in the world although b is keyframed; one simulated end, a, is enough here.
    ASSERT_NE(rig.physics.GetConstraint(0), nullptr);
    EXPECT_TRUE(rig.physics.GetConstraint(0)->IsInWorld());
    // -1 stands for no set at all, and then all three bodies are simulated.
    EXPECT_TRUE(rig.physics.SetPhysicsWeightSet(-1));
    EXPECT_EQ(simulated(), (std::vector<bool>{true, true, true}));
    // A set the model lacks changes nothing.
    EXPECT_FALSE(rig.physics.SetPhysicsWeightSet(1));
    EXPECT_FALSE(rig.physics.SetPhysicsWeightSet(-2));
    EXPECT_EQ(rig.physics.GetPhysicsWeightSet(), -1);
    // Deactivating keeps the bodies and the constraint but makes the bodies keyframed and takes
    // the constraint out of the world, so activating again can put the same one back.
    rig.physics.Deactivate();
    EXPECT_EQ(simulated(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(rig.physics.GetConstraint(0)->IsInWorld());
    EXPECT_TRUE(rig.physics.Activate(false));
    EXPECT_TRUE(rig.physics.GetConstraint(0)->IsInWorld());
}

TEST_F(ModelPhysicsTest, TheRootNodesBodyIsNeverTransformReplicated) {
    CModel& model = Load(GeometryModel());  // bodies on the root and the head
    PhysicsRig& rig = Made(model);
    EXPECT_FALSE(rig.physics.GetBody(0)->GetFlags() & kBodyFlagTransformReplicated);
    EXPECT_TRUE(rig.physics.GetBody(1)->GetFlags() & kBodyFlagTransformReplicated);
    // The call with true takes away the flag that the second body had since its creation.
    EXPECT_TRUE(rig.physics.SetTransformReplication(true));
    EXPECT_FALSE(rig.physics.GetBody(1)->GetFlags() & kBodyFlagTransformReplicated);
    CModelPhysics worldless;
    EXPECT_FALSE(worldless.SetTransformReplication(false));
}

TEST_F(ModelPhysicsTest, DriveWeightsKeyframeBlendOrLeaveTheBody) {
    struct Case {
        float weight;
        float share;  // of the wanted velocity
    };
    // One weight near each end and one in the middle. Near 1 the body gets the full velocity, near
    // 0 it is left alone, and between them the velocity is scaled.
    for (const Case& c : {Case{0.995f, 1.0f}, Case{0.5f, 0.5f}, Case{0.005f, 0.0f}}) {
        SCOPED_TRACE(c.weight);
        CModel& model = Load(DrivenModel(c.weight));
        PhysicsRig& rig = Made(model);
        ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(0));
        ASSERT_TRUE(rig.physics.Activate(false));
        CPhysicsRigidBody& body = *rig.physics.GetBody(0);
        ASSERT_FALSE(body.IsKeyframedOrFixed());
        // The animation now stands 10 units further along x: over 100 ms
        // that wants 100 units per second.
        ASSERT_TRUE(rig.physics.DriveToAnimation(100, QVRigidTransform({10, 0, 0}, {}), rig.Pose(&object_)));
        const QVVector v = body.GetLinearVelocity();
        // The tolerance tells the end cases from plain scaling, which would give 99.5 and 0.5
        // where 100 and 0 are expected. The middle case gives 0.5 x 100 = 50.
        EXPECT_NEAR(v.x, 100.0f * c.share, 0.05f);
        EXPECT_NEAR(v.y, 0.0f, 1e-3f);
        EXPECT_NEAR(v.z, 0.0f, 1e-3f);
        // The rig stays in the list until the test ends, so its tie to this model is cut before
        // the next pass loads another.
        rig.physics.Unbind();
    }
}

TEST_F(ModelPhysicsTest, SoftDriveTurnsTheShortWay) {
    CModel& model = Load(DrivenModel(0.5f));
    PhysicsRig& rig = Made(model);
    ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(0));
    ASSERT_TRUE(rig.physics.Activate(false));
    // A quarter turn about z, given as the far-side quaternion.
    const QVRotation quarter(0, 0, -0.7071068f, -0.7071068f);
    // Taken literally, this quaternion is a turn of 270 degrees the other way, which at half
    // weight over one second would give about -2.36 radians per second. The short way gives 0.5 x
    // 1.5708 = 0.785, with a positive sign.
    ASSERT_TRUE(rig.physics.DriveToAnimation(1000, QVRigidTransform({}, quarter), rig.Pose(&object_)));
    const QVVector w = rig.physics.GetBody(0)->GetAngularVelocity();
    EXPECT_NEAR(w.z, 0.5f * 1.5707963f, 1e-3f);
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
}

TEST_F(ModelPhysicsTest, DrivingNeedsAWeightSetAndTime) {
    CModel& model = Load(DrivenModel(0.5f));
    PhysicsRig& rig = Made(model);
    // No weight set has been chosen yet, so there are no drive weights to apply.
    EXPECT_FALSE(rig.physics.DriveToAnimation(100, {}, rig.Pose(&object_)));
    ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(0));
    // A distance covered in zero time has no finite velocity, so the drive and both move calls
    // turn a zero time away.
    EXPECT_FALSE(rig.physics.DriveToAnimation(0, {}, rig.Pose(&object_)));
    EXPECT_FALSE(rig.physics.MoveAllBodies(0, {}, rig.Pose(&object_)));
    EXPECT_FALSE(rig.physics.MoveRootBody(0, {}));
}

TEST_F(ModelPhysicsTest, ANodeWithoutABodyFollowsTheBodyAboveIt) {
    CModel& model = Load(ThreeBodyModel());
    PhysicsRig& rig = Made(model);
    ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(-1));
    ASSERT_TRUE(rig.physics.Activate(false));
    CPhysicsRigidBody& b = *rig.physics.GetBody(1);
    b.SetTransform({7, 8, 9}, QVRotation(0, 0, 0.7071068f, 0.7071068f));
    // Marks cached transforms as out of date, so the values read below must come from b's new
    // place.
    rig.physics.DirtyAllNodes();
    const std::uint32_t d = 3;
    // A request marks the node itself and the path up to the root, since a transform depends on
    // those above it. GetNodeTransforms works the request off and clears both kinds of mark.
    rig.physics.RequestNode(d);
    EXPECT_TRUE(rig.physics.IsRequested(d));
    EXPECT_TRUE(rig.physics.IsOnPath(0));
    ASSERT_TRUE(rig.physics.GetNodeTransforms(rig.Pose(&object_), {}));
    // d stands 5 along b's y: turned a quarter about z, that is -5 along x.
    const QVRigidTransform& got = rig.physics.GetCachedTransform(d);
    // 7 - 5 = 2 along x, while y and z stay those of b.
    EXPECT_NEAR(got.pos.x, 2.0f, 1e-3f);
    EXPECT_NEAR(got.pos.y, 8.0f, 1e-3f);
    EXPECT_NEAR(got.pos.z, 9.0f, 1e-3f);
    EXPECT_FALSE(rig.physics.IsDirty(d));
    EXPECT_FALSE(rig.physics.IsRequested(d));
    EXPECT_FALSE(rig.physics.IsOnPath(0));
    // Out of range: nothing.
    rig.physics.RequestNode(model.nodeCount);
    EXPECT_FALSE(rig.physics.IsOnPath(0));
}

TEST_F(ModelPhysicsTest, SavedRecordHolds118BytesPerPhysicsNodeAndEightMore) {
    CModel& model = Load(GeometryModel());
    PhysicsRig& made = Made(model);
    ByteOutStream withBodies;
    ASSERT_TRUE(made.physics.Save(withBodies));
    // Two bodies: 2 x 118 + 8 = 244.
    EXPECT_EQ(withBodies.Bytes().size(), 244u);

    // Without a world there are no bodies: the same size, zeros in their place.
    PhysicsRig& bare = Rig(model);
    ByteOutStream without;
    ASSERT_TRUE(bare.physics.Save(without));
    ASSERT_EQ(without.Bytes().size(), 244u);
    // The first 236 bytes are the two body records. The last eight belong to the rig as a whole
    // and are not expected to be zero.
    for (std::size_t i = 0; i < 236; ++i) ASSERT_EQ(without.Bytes()[i], 0) << i;
    ByteInStream in(without.Bytes());
    // Records of zeros must load again on a rig without bodies, or a state saved without a world
    // could not be read back.
    EXPECT_TRUE(bare.physics.Load(in));
}

TEST_F(ModelPhysicsTest, LoadRestoresTheBodiesAndRefusesDamageWithoutChangingAnything) {
    CModel& model = Load(ThreeBodyModel());
    PhysicsRig& rig = Made(model);
    ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(0));
    ByteOutStream saved;
    ASSERT_TRUE(rig.physics.Save(saved));
    ASSERT_EQ(saved.Bytes().size(), 3u * 118u + 8u);

    // Body and weight set are both changed after saving, so a load that applied even part of the
    // data would show in one of them.
    rig.physics.GetBody(1)->SetTransform({50, 60, 70}, {});
    ASSERT_TRUE(rig.physics.SetPhysicsWeightSet(-1));
    const QVRigidTransform moved = BodyPlacement(*rig.physics.GetBody(1));

    // Tries each shorter length, from empty to one byte short of the full 362. Even a cut in the
    // last bytes must leave the second body alone, so the data has to be checked to its end before
    // any of it is applied.
    for (std::size_t cut = 0; cut < saved.Bytes().size(); ++cut) {
        std::vector<std::uint8_t> part(saved.Bytes().begin(), saved.Bytes().begin() + static_cast<std::ptrdiff_t>(cut));
        ByteInStream in(part);
        ASSERT_FALSE(rig.physics.Load(in)) << cut;
        ASSERT_EQ(rig.physics.GetPhysicsWeightSet(), -1) << cut;
        ASSERT_NEAR(BodyPlacement(*rig.physics.GetBody(1)).pos.x, moved.pos.x, 1e-3f) << cut;
    }
    // A weight set the model lacks, or a second body record damaged in one
    // field: its first column (bytes 1-16 of a record), its friction
    // (97-100) or its motion type (105-108).
    struct Damage {
        std::size_t offset;
        std::uint8_t bytes[4];
    };
    const Damage damages[] = {
        {3 * 118 + 4, {9, 0, 0, 0}},
        {118 + 1, {0, 0, 0, 0x40}},
        {118 + 97, {0xFF, 0xFF, 0xFF, 0xFF}},
        {118 + 105, {4, 0, 0, 0}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.offset);
        std::vector<std::uint8_t> bytes = saved.Bytes();
        // Four bytes of a fresh copy are overwritten, so each pass has exactly one damaged field
        // and the refusal can be traced to it.
        for (int i = 0; i < 4; ++i) bytes[damage.offset + i] = damage.bytes[i];
        ByteInStream in(bytes);
        EXPECT_FALSE(rig.physics.Load(in));
        EXPECT_NEAR(BodyPlacement(*rig.physics.GetBody(1)).pos.x, moved.pos.x, 1e-3f);
        EXPECT_EQ(rig.physics.GetPhysicsWeightSet(), -1);
    }

    ByteInStream in(saved.Bytes());
    ASSERT_TRUE(rig.physics.Load(in));
    EXPECT_EQ(rig.physics.GetPhysicsWeightSet(), 0);
    // Back from z 70 to 30, where the animation had placed b when the state was saved.
    EXPECT_NEAR(BodyPlacement(*rig.physics.GetBody(1)).pos.z, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rig.physics.GetPhysicsBlend(), 1.0f);
}

TEST_F(ModelPhysicsTest, ReleasingTheBodiesCutsThemFromTheObjectAndTheWorld) {
    CModel& model = Load(ThreeBodyModel());
    PhysicsRig& rig = Made(model);
    ASSERT_TRUE(rig.physics.Activate(false));
    CPhysicsRigidBody* held = nullptr;
    AssignRigidBodyRef(held, rig.physics.GetBody(0));
    // One reference belongs to the rig and one to this pointer.
    EXPECT_EQ(held->GetRefCount(), 2u);
    // Assigning the body already held must leave the count unchanged.
    AssignRigidBodyRef(held, rig.physics.GetBody(0));
    EXPECT_EQ(held->GetRefCount(), 2u);
    rig.physics.ReleaseBodies();
    EXPECT_EQ(world_->GetKitWorld()->GetBodyCount(), 0u);
    // The rig has given up its reference, and the remaining one keeps the body object alive, so
    // its cut ties can still be inspected.
    EXPECT_EQ(held->GetRefCount(), 1u);
    EXPECT_EQ(held->GetOwner(), nullptr);
    EXPECT_FALSE(held->HasKitBody());
    EXPECT_FALSE(rig.physics.IsActive());
    EXPECT_EQ(rig.physics.GetWorld(), nullptr);
    // Assigning null gives back the last reference and clears the pointer; the body must not be
    // used after this.
    AssignRigidBodyRef(held, nullptr);
    EXPECT_EQ(held, nullptr);
}

}  // namespace
