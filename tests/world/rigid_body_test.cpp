/*
 * Exercises a physics rigid body through its public calls: creation, filter and motion state,
 * setters, change marking for replication, network records, save records, unit conversion and
 * pooling. Most tests build a body from a shape and a create record in the fixture's world, act on
 * it, and read the result back through getters, a recording sink, a bit stream or saved bytes. Two
 * rules recur: refused input leaves the body as it was, and a record is applied whole or not at
 * all. Several tests therefore start from values unlike the defaults or unlike the record, so that
 * a partial change shows. The bit and byte offsets written out here must move together with the
 * record formats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/physics_test_support.h"
#include "world/physics/body_drive.h"
#include "world/physics/collision_filter.h"
#include "world/physics/shape_compounds.h"

namespace {

using RigidBodyTest = PhysicsWorldFixture;

// The layer found in the filter info is not simply the body's layer: with collisions off it reads
// 1, and the stored layer 4 appears only once collisions are enabled.
TEST_F(RigidBodyTest, FilterInfoFollowsCollisionsMotionAndCollideWithStatic) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.layer = 4;
    info.collisionsEnabled = 0;
    const BodyHandle body = MakeBody(box.Get(), info);
    EXPECT_EQ(GetFilterLayer(body->GetFilterInfo()), 1u);
    body->EnableCollisions(true);
    EXPECT_EQ(GetFilterLayer(body->GetFilterInfo()), 4u);
    EXPECT_EQ(body->GetFilterInfo() & kFilterNoCollideBit, 0u);

    // Keyframing changes the motion type from 5 to 6 and also sets the no-collide bit.
    // Collide-with-static takes that bit off again while the body stays keyframed.
    body->SetKeyframed(true);
    EXPECT_EQ(body->GetMotionType(), 6u);
    EXPECT_NE(body->GetFilterInfo() & kFilterNoCollideBit, 0u);
    body->SetCollideWithStatic(true);
    EXPECT_EQ(body->GetFilterInfo() & kFilterNoCollideBit, 0u);
    // Switched back off before leaving keyframed mode, so the clear bit checked below comes from
    // ending the keyframing and not from this option.
    body->SetCollideWithStatic(false);
    body->SetKeyframed(false);
    EXPECT_EQ(body->GetMotionType(), 5u);
    EXPECT_EQ(body->GetFilterInfo() & kFilterNoCollideBit, 0u);

    // The group shares the filter info with the layer, so setting it must leave layer 4 in place.
    body->SetSystemGroup(77);
    EXPECT_EQ(body->GetSystemGroup(), 77u);
    EXPECT_EQ(GetFilterLayer(body->GetFilterInfo()), 4u);
}

// Fixed takes precedence over keyframed, both at creation and when SetKeyframed is called later:
// the type stays 7. For moving bodies the shape decides, 3 for the sphere and 5 for the box.
TEST_F(RigidBodyTest, MotionTypesFollowFixedAndTheShape) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    const PhysicsShapeRef sphere = Sphere(10);
    RigidBodyCreateInfo fixed;
    fixed.fixed = 1;
    fixed.keyframed = 1;
    const BodyHandle a = MakeBody(box.Get(), fixed);
    EXPECT_EQ(a->GetMotionType(), 7u);
    a->SetKeyframed(true);
    EXPECT_EQ(a->GetMotionType(), 7u);
    EXPECT_EQ(MakeBody(sphere.Get())->GetMotionType(), 3u);
    EXPECT_EQ(MakeBody(box.Get())->GetMotionType(), 5u);
}

// One body is reused for each attempt, so a refused Create must neither leave a kit body behind
// nor keep a reference to the shape. The count of 1 is the test's own reference.
TEST_F(RigidBodyTest, CreateRefusesMissingPieces) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    // This shape is allocated but its Init is never called, so it is a non-null pointer with no
    // usable geometry, a different case from the null shape tried first.
    QVRef<CPhysicsBoxShape> empty = phys_NewShape<CPhysicsBoxShape>();
    BodyHandle body(CPhysicsRigidBody::Alloc());
    RigidBodyCreateInfo info;
    EXPECT_FALSE(body->Create(info));
    info.shape = empty.Get();
    info.world = world_.get();
    EXPECT_FALSE(body->Create(info));
    info.shape = box.Get();
    info.world = nullptr;
    EXPECT_FALSE(body->Create(info));
    EXPECT_FALSE(body->HasKitBody());
    EXPECT_EQ(box->GetRefCount(), 1u);

    const float nan = std::nanf("");
    const struct {
        const char* name;
        // Spoils one field of an otherwise valid record. The entry without length ignores the
        // value passed, because a quaternion of four zeros is finite and still describes no
        // rotation.
        void (*spoil)(RigidBodyCreateInfo&, float);
    } spoilt[] = {
        {"position", [](RigidBodyCreateInfo& i, float v) { i.position.y = v; }},
        {"rotation", [](RigidBodyCreateInfo& i, float v) { i.rotation.w = v; }},
        {"rotation without length", [](RigidBodyCreateInfo& i, float) { i.rotation = {0, 0, 0, 0}; }},
        {"friction", [](RigidBodyCreateInfo& i, float v) { i.friction = v; }},
        {"restitution", [](RigidBodyCreateInfo& i, float v) { i.restitution = v; }},
    };
    // The record is built anew for each value, so the spoilt field is the only possible reason for
    // the refusal.
    for (const auto& s : spoilt) {
        for (const float v : {nan, INFINITY}) {
            RigidBodyCreateInfo bad;
            bad.shape = box.Get();
            bad.world = world_.get();
            s.spoil(bad, v);
            EXPECT_FALSE(body->Create(bad)) << s.name << " " << v;
            EXPECT_FALSE(body->HasKitBody()) << s.name;
        }
    }
    EXPECT_EQ(box->GetRefCount(), 1u);
}

// A shift of 0.005 units is dropped without marking anything for replication, while a shift of 1
// unit is applied and marks the transform bit alone.
TEST_F(RigidBodyTest, SetTransformIgnoresChangesInsideTheDeadBandAndFixedBodies) {
    // Declared ahead of the body handles and so destroyed after them, which keeps the sink alive
    // while a registered body may still report to it.
    RecordingSink sink;
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {100, 0, 0};
    const BodyHandle body = MakeBody(box.Get(), info);
    ASSERT_TRUE(body->RegisterReplication());
    // Registration itself marks changes. They are dropped here so that the checks below see only
    // what SetTransform reports.
    sink.calls.clear();
    body->SetTransform({100.005f, 0, 0}, {});
    EXPECT_TRUE(sink.calls.empty());
    body->SetTransform({101, 0, 0}, {});
    QVVector position;
    QVRotation rotation;
    body->GetTransform(position, rotation);
    EXPECT_NEAR(position.x, 101.0f, 1e-3f);
    EXPECT_EQ(sink.MarkedBits(), kBodyChangeTransform);

    // The create record still holds x = 100, so reading 100 after asking for 500 shows that the
    // fixed body did not move.
    info.fixed = 1;
    const BodyHandle fixed = MakeBody(box.Get(), info);
    fixed->SetTransform({500, 0, 0}, {});
    fixed->GetTransform(position, rotation);
    EXPECT_NEAR(position.x, 100.0f, 1e-3f);
}

// What a body holds that a setter could spoil.
struct BodySnapshot {
    explicit BodySnapshot(const CPhysicsRigidBody& body)
        : linear(body.GetLinearVelocity()),
          angular(body.GetAngularVelocity()),
          friction(body.GetFriction()),
          restitution(body.GetRestitution()) {
        body.GetTransform(position, rotation);
    }
    // The floats are compared exactly, since a refused call must not touch them at all. A NaN that
    // got into the rotation, friction or restitution fails the comparison too, as NaN never equals
    // itself.
    bool operator==(const BodySnapshot& o) const {
        return position == o.position && rotation.x == o.rotation.x && rotation.y == o.rotation.y &&
               rotation.z == o.rotation.z && rotation.w == o.rotation.w && linear == o.linear &&
               angular == o.angular && friction == o.friction && restitution == o.restitution;
    }
    QVVector position;
    QVRotation rotation;
    QVVector linear;
    QVVector angular;
    float friction;
    float restitution;
};

// Runs each setter with NaN and both infinities and expects two things: the state is unchanged,
// and nothing is marked for replication. A setter that refuses the value but still marks a change
// would fail here.
TEST_F(RigidBodyTest, SettersRefuseValuesThatAreNotFinite) {
    RecordingSink sink;
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    // Pose, material and velocities are all moved away from their defaults, so a setter that
    // resets the body instead of refusing would be noticed.
    info.position = {10, 20, 30};
    info.friction = 0.7f;
    info.restitution = 0.6f;
    const BodyHandle body = MakeBody(box.Get(), info);
    body->SetLinearVelocity({1, 2, 3});
    body->SetAngularVelocity({0.1f, 0.2f, 0.3f});
    ASSERT_TRUE(body->RegisterReplication());
    const struct {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets calls of
        // different shapes share one table. Arguments not under test are kept finite; the entry
        // without length ignores the value.
        void (*set)(CPhysicsRigidBody&, float);
    } setters[] = {
        {"SetFriction", [](CPhysicsRigidBody& b, float v) { b.SetFriction(v); }},
        {"SetRestitution", [](CPhysicsRigidBody& b, float v) { b.SetRestitution(v); }},
        {"SetTransform position", [](CPhysicsRigidBody& b, float v) { b.SetTransform({v, 0, 0}, {}); }},
        {"SetTransform rotation", [](CPhysicsRigidBody& b, float v) { b.SetTransform({}, {0, v, 0, 1}); }},
        {"SetTransform without length", [](CPhysicsRigidBody& b, float) { b.SetTransform({}, {0, 0, 0, 0}); }},
        {"KeyframeToTransform position",
         [](CPhysicsRigidBody& b, float v) { b.KeyframeToTransform({0, v, 0}, {}, 10.0f); }},
        {"KeyframeToTransform rotation",
         [](CPhysicsRigidBody& b, float v) { b.KeyframeToTransform({}, {v, 0, 0, 1}, 10.0f); }},
        {"KeyframeToTransform time", [](CPhysicsRigidBody& b, float v) { b.KeyframeToTransform({}, {}, v); }},
        {"SetLinearVelocity", [](CPhysicsRigidBody& b, float v) { b.SetLinearVelocity({0, 0, v}); }},
        {"SetAngularVelocity", [](CPhysicsRigidBody& b, float v) { b.SetAngularVelocity({v, 0, 0}); }},
        {"ApplyImpulse", [](CPhysicsRigidBody& b, float v) { b.ApplyImpulse({v, 0, 0}, {}); }},
        {"ApplyImpulse point", [](CPhysicsRigidBody& b, float v) { b.ApplyImpulse({1, 0, 0}, {0, v, 0}); }},
        {"ApplyAngularImpulse", [](CPhysicsRigidBody& b, float v) { b.ApplyAngularImpulse({0, v, 0}); }},
    };
    for (const auto& setter : setters) {
        for (const float v : {std::nanf(""), INFINITY, -INFINITY}) {
            // Emptied for each value, so the marked bits belong to this one call.
            sink.calls.clear();
            const BodySnapshot before(*body);
            setter.set(*body, v);
            EXPECT_TRUE(BodySnapshot(*body) == before) << setter.name << " " << v;
            EXPECT_EQ(sink.MarkedBits(), 0u) << setter.name << " " << v;
        }
    }

    // The record a refused restitution would have spoilt still carries the
    // old value across.
    body->SetRestitution(std::nanf(""));
    PacketBitWriter writer;
    // Friction travels as a full 32-bit float and is compared as such. Restitution travels as one
    // byte, so it may come back off by up to one step of 1/255.
    body->WriteNetState(kBodyChangeRestitution | kBodyChangeFriction, writer);
    const BodyHandle copy = MakeBody(box.Get());
    PacketBitReader reader(writer.writer);
    ASSERT_TRUE(copy->ReadNetUpdate(reader, 0));
    EXPECT_NEAR(copy->GetRestitution(), 0.6f, 1.0f / 255);
    EXPECT_FLOAT_EQ(copy->GetFriction(), 0.7f);
}

// The receiver is assumed to start from the defaults, so registering marks only what differs from
// them, plus the transform when it is replicated. A newly made test body has layer 1 and
// collisions off against defaults of layer 0 and collisions on, hence the two extra bits in most
// cases.
TEST_F(RigidBodyTest, RegisterReplicationSendsOnlyWhatDiffersFromTheDefaults) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    struct Case {
        const char* name;
        void (*setup)(CPhysicsRigidBody&);
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"defaults but layer 1 and collisions off", [](CPhysicsRigidBody&) {},
         kBodyChangeTransform | kBodyChangeLayer | kBodyChangeCollisions},
        {"not transform-replicated", [](CPhysicsRigidBody& b) { b.SetTransformReplicated(false); },
         kBodyChangeLayer | kBodyChangeCollisions},
        {"layer 0, collisions on",
         [](CPhysicsRigidBody& b) {
             b.SetCollisionLayer(0);
             b.EnableCollisions(true);
         },
         kBodyChangeTransform},
        {"group", [](CPhysicsRigidBody& b) { b.SetSystemGroup(3); },
         kBodyChangeTransform | kBodyChangeLayer | kBodyChangeCollisions | kBodyChangeGroup},
        {"out of the world", [](CPhysicsRigidBody& b) { b.RemoveFromWorld(); },
         kBodyChangeTransform | kBodyChangeLayer | kBodyChangeCollisions | kBodyChangeInWorld},
        {"material", [](CPhysicsRigidBody& b) {
             // 0.505 is close enough to the default 0.5 to count as equal, so only restitution is
             // marked. The next case uses 0.7, which is far enough away to mark friction.
             b.SetFriction(0.505f);
             b.SetRestitution(0.9f);
         },
         kBodyChangeTransform | kBodyChangeLayer | kBodyChangeCollisions | kBodyChangeRestitution},
        {"friction", [](CPhysicsRigidBody& b) { b.SetFriction(0.7f); },
         kBodyChangeTransform | kBodyChangeLayer | kBodyChangeCollisions | kBodyChangeFriction},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        const BodyHandle body = MakeBody(box.Get());
        c.setup(*body);
        ASSERT_TRUE(body->RegisterReplication()) << c.name;
        ASSERT_FALSE(sink.calls.empty());
        // The sink must hear of the body before it hears of its changes, so the registration comes
        // first in the list.
        EXPECT_EQ(sink.calls[0].kind, SinkCall::kRegister);
        EXPECT_EQ(sink.MarkedBits(), c.expected) << c.name;
        // Letting go of the kit body also ends the replication: the sink hears it last, and the
        // index returns to -1.
        body->ReleaseKitBody();
        EXPECT_EQ(sink.calls.back().kind, SinkCall::kUnregister) << c.name;
        EXPECT_EQ(body->GetReplicationIndex(), -1);
    }
}

TEST_F(RigidBodyTest, NoSinkMeansNoRegistration) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    const BodyHandle body = MakeBody(box.Get());
    EXPECT_FALSE(body->RegisterReplication());
    body->SetFriction(0.9f);  // nothing to report to
}

// Writes one record and reads it back through the packet code.
std::uint32_t BitsOf(const CPhysicsRigidBody& body, std::uint32_t changes) {
    // Only the length of the written record matters here; it grows with the fields named in the
    // mask.
    PacketBitWriter writer;
    body.WriteNetState(changes, writer);
    return writer.writer.GetBitCount();
}

TEST_F(RigidBodyTest, NetRecordSizes) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    const BodyHandle body = MakeBody(box.Get());
    // One bit says whether fields follow and one whether a transform follows; the transform is
    // seven 32-bit floats, so 1 + 1 + 224 = 226. With an empty mask just the two bits remain.
    EXPECT_EQ(BitsOf(*body, 0x01), 226u);
    EXPECT_EQ(BitsOf(*body, 0x00), 2u);
    // Once fields follow, six presence bits are written whichever fields are set: layer, group,
    // collisions, in world, friction and restitution. The layer's value takes 5 bits, and the
    // closing 1 is the transform bit, 13 in total.
    EXPECT_EQ(BitsOf(*body, 0x02), 1u + 6u + 5u + 1u);
    // The full record adds a 16-bit group, two single-bit states, a 32-bit friction and an 8-bit
    // restitution, which makes 295 bits.
    EXPECT_EQ(BitsOf(*body, 0x7F), 1u + 6u + 5u + 16u + 1u + 1u + 32u + 8u + 1u + 224u);
}

TEST_F(RigidBodyTest, NetUpdateCarriesStateAcross) {
    // The target body is given a plain pointer to this owner, so the owner is declared first and
    // outlives the handle.
    CountingOwner owner;
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {10, 20, 30};
    info.collisionsEnabled = 1;
    info.layer = 9;
    const BodyHandle source = MakeBody(box.Get(), info);
    source->SetRestitution(1.0f);
    source->SetFriction(0.75f);
    source->SetSystemGroup(300);
    // The target starts at another place and on another layer than the source, so matching values
    // afterwards can only have come from the record.
    info.position = {};
    info.layer = 1;
    info.owner = &owner;
    const BodyHandle target = MakeBody(box.Get(), info);

    PacketBitWriter writer;
    source->WriteNetState(0x7F, writer);
    PacketBitReader reader(writer.writer);
    ASSERT_TRUE(target->ReadNetUpdate(reader, 16));
    EXPECT_EQ(target->GetLayer(), 9);
    EXPECT_EQ(target->GetSystemGroup(), 300u);
    EXPECT_FLOAT_EQ(target->GetFriction(), 0.75f);
    EXPECT_FLOAT_EQ(target->GetRestitution(), 1.0f);
    QVVector position;
    QVRotation rotation;
    target->GetTransform(position, rotation);
    EXPECT_NEAR(position.y, 20.0f, 1e-3f);
    // The owner is told once for the whole record, not once for each field in it.
    EXPECT_EQ(owner.syncs, 1);
    EXPECT_TRUE(target->IsInWorld());
}

// An initial record has two meanings. Without fields it leaves layer and friction as they were
// created and applies the transform; with at least one field it describes the complete state, and
// each field left out falls back to its default.
TEST_F(RigidBodyTest, NetInitialWithoutFieldsAppliesOnlyTheTransform) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {0, 50, 0};
    const BodyHandle source = MakeBody(box.Get(), info);
    info.position = {};
    info.layer = 6;
    info.collisionsEnabled = 1;
    info.friction = 0.9f;
    const BodyHandle target = MakeBody(box.Get(), info);
    PacketBitWriter writer;
    source->WriteNetState(0x01, writer);
    PacketBitReader reader(writer.writer);
    ASSERT_TRUE(target->ReadNetInitial(reader));
    EXPECT_EQ(target->GetLayer(), 6);
    EXPECT_FLOAT_EQ(target->GetFriction(), 0.9f);
    QVVector position;
    QVRotation rotation;
    target->GetTransform(position, rotation);
    EXPECT_NEAR(position.y, 50.0f, 1e-3f);

    // With fields, the absent ones take their defaults.
    PacketBitWriter withFields;
    // This mask holds neither layer nor collisions, so layer 6 must drop to the default 0,
    // although the transform-only record before it left that layer alone.
    source->WriteNetState(0x20, withFields);
    PacketBitReader fieldsReader(withFields.writer);
    ASSERT_TRUE(target->ReadNetInitial(fieldsReader));
    EXPECT_EQ(target->GetLayer(), 0);
    EXPECT_FLOAT_EQ(target->GetRestitution(), 0.4f);
    EXPECT_NE(target->GetFlags() & kBodyFlagCollisions, 0);
}

// Hand-made records: fields bit 0, transform bit 1, then seven floats.
void WriteTransformRecord(PacketBitWriter& writer, const float values[7]) {
    writer.WriteBits(0, 1);
    writer.WriteBits(1, 1);
    for (int i = 0; i < 7; ++i) {
        std::uint32_t bits;
        // Copying the bit pattern carries NaN and infinity into the packet unchanged; converting
        // such a float to an integer would be undefined.
        std::memcpy(&bits, &values[i], 4);
        writer.WriteBits(bits, 32);
    }
}

// Covers values that are not finite, a rotation without length, and records that end early.
// Reading and skipping are tested side by side because both must reach the same verdict.
TEST_F(RigidBodyTest, HostileNetRecordsApplyNothing) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.collisionsEnabled = 1;
    info.layer = 5;
    const BodyHandle body = MakeBody(box.Get(), info);
    const float nan = std::nanf("");
    // The last record has only finite values but a quaternion of zeros. Its position (5, 5, 5)
    // would show up in the origin check below if it were applied before the rotation was examined.
    const float records[][7] = {
        {nan, 0, 0, 0, 0, 0, 1}, {0, INFINITY, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, nan}, {5, 5, 5, 0, 0, 0, 0}};
    // Skipping a record for a body the client lacks says what reading it
    // would have said.
    for (const auto& values : records) {
        PacketBitWriter writer;
        WriteTransformRecord(writer, values);
        PacketBitReader update(writer.writer);
        EXPECT_FALSE(body->ReadNetUpdate(update, 0));
        PacketBitWriter again;
        WriteTransformRecord(again, values);
        PacketBitReader skip(again.writer);
        EXPECT_FALSE(SkipRigidBodyNetState(skip));
    }
    // A non-finite friction, with a layer that must not be applied either.
    const auto writeFriction = [](PacketBitWriter& friction) {
        // Bit by bit: fields follow, layer present with value 20, group, collisions and in world
        // absent, friction present and infinite, restitution absent, no transform. The valid layer
        // precedes the bad friction, so a reader that applied fields as it went would already have
        // changed the layer.
        friction.WriteBits(1, 1);
        friction.WriteBits(1, 1);
        friction.WriteBits(20, 5);
        friction.WriteBits(0, 3);
        const float inf = INFINITY;
        std::uint32_t bits;
        std::memcpy(&bits, &inf, 4);
        friction.WriteBits(1, 1);
        friction.WriteBits(bits, 32);
        friction.WriteBits(0, 1);
        friction.WriteBits(0, 1);
    };
    PacketBitWriter friction;
    writeFriction(friction);
    PacketBitReader frictionReader(friction.writer);
    EXPECT_FALSE(body->ReadNetInitial(frictionReader));
    PacketBitWriter frictionAgain;
    writeFriction(frictionAgain);
    PacketBitReader frictionSkip(frictionAgain.writer);
    EXPECT_FALSE(SkipRigidBodyNetState(frictionSkip));
    EXPECT_EQ(body->GetLayer(), 5);
    QVVector position;
    QVRotation rotation;
    body->GetTransform(position, rotation);
    EXPECT_EQ(position.MagSqr(), 0.0f);

    // Every cut of a full record from a body unlike this one.
    info.layer = 9;
    // Together with layer 9, these values differ from the body's in each property checked below,
    // so any field applied from a shortened record is visible.
    info.position = {100, 200, 300};
    info.friction = 0.75f;
    info.restitution = 0.9f;
    const BodyHandle other = MakeBody(box.Get(), info);
    other->SetSystemGroup(44);
    other->EnableCollisions(false);
    PacketBitWriter full;
    other->WriteNetState(0x7F, full);
    const std::uint32_t total = full.writer.GetBitCount();
    // Stops one bit short of the full length, since the complete record would be accepted. The
    // late cuts matter most: the transform comes last, so at 294 of 295 bits the fields have been
    // read in full, and still nothing may be applied.
    for (std::uint32_t cut = 0; cut < total; ++cut) {
        PacketBitWriter copy;
        other->WriteNetState(0x7F, copy);
        // The second argument limits the reader to the first cut bits of the packet.
        PacketBitReader cutReader(copy.writer, cut);
        EXPECT_FALSE(body->ReadNetUpdate(cutReader, 0)) << cut;
        EXPECT_EQ(body->GetLayer(), 5) << cut;
        EXPECT_EQ(body->GetSystemGroup(), 0u) << cut;
        EXPECT_NE(body->GetFlags() & kBodyFlagCollisions, 0) << cut;
        EXPECT_FLOAT_EQ(body->GetFriction(), 0.5f) << cut;
        EXPECT_FLOAT_EQ(body->GetRestitution(), 0.4f) << cut;
        body->GetTransform(position, rotation);
        EXPECT_EQ(position.MagSqr(), 0.0f) << cut;
        PacketBitWriter again;
        other->WriteNetState(0x7F, again);
        PacketBitReader skipReader(again.writer, cut);
        EXPECT_FALSE(SkipRigidBodyNetState(skipReader)) << cut;
    }
    PacketBitWriter whole;
    body->WriteNetState(0x7F, whole);
    PacketBitReader wholeReader(whole.writer);
    EXPECT_TRUE(SkipRigidBodyNetState(wholeReader));
    // Skipping must consume exactly the record's length, or whatever follows it in a packet would
    // be read from the wrong bit.
    EXPECT_EQ(wholeReader.GetBitsLeft(), 0u);
}

// Both cases run on the same body. The first starts at rest: 100 units x 10 = 1000, blended by
// half gives 500. The second wants 100 x 3e38, which overflows to infinity, so the 500 left by the
// first case must remain.
TEST_F(RigidBodyTest, TheSoftDriveBlendsItsVelocitiesAndNeverSetsOnesThatOverflow) {
    const PhysicsShapeRef ball = Sphere(10);
    const BodyHandle body = MakeBody(ball.Get());
    struct Case {
        float inverseTime;
        float expectedX;  // of the linear velocity after the drive
    };
    // 100 units away: at 10 per second half of the wanted 1000; at 3e38 per
    // second the wanted speed is past the largest float, and the body keeps
    // the velocity it had.
    for (const Case& c : {Case{10.0f, 500.0f}, Case{3e38f, 500.0f}}) {
        SCOPED_TRACE(c.inverseTime);
        // The quaternion is the sine and cosine of 22.5 degrees, a turn of 45 degrees about z, so
        // the drive has an angular velocity to work out as well.
        phys_DriveBodyToTransform(*body, QVRigidTransform({100, 0, 0}, QVRotation(0, 0, 0.38268343f, 0.92387953f)),
                                  c.inverseTime, 0.5f);
        const QVVector linear = body->GetLinearVelocity();
        const QVVector angular = body->GetAngularVelocity();
        EXPECT_NEAR(linear.x, c.expectedX, 0.05f);
        EXPECT_TRUE(std::isfinite(angular.z));
    }
}

std::vector<std::uint8_t> Saved(const CPhysicsRigidBody& body) {
    VectorOutStream out;
    // A failed save is reported without stopping the test, so the caller still receives whatever
    // bytes were written.
    EXPECT_TRUE(body.Save(out));
    return out.Bytes();
}

float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Puts the value together from little-endian bytes, whatever the host's byte order. The top
    // byte is widened to unsigned first so that the shift cannot run into the sign bit of an int.
    // The caller must make sure four bytes exist at the offset, as the index is not checked.
    std::uint32_t bits = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Fixes the byte offsets of the save format. After one leading byte come four columns 16 bytes
// apart, at 1, 17, 33 and 49, the last being the position; then linear velocity at 65, angular
// velocity at 81, and the material and filter values from 97 on.
TEST_F(RigidBodyTest, SaveRecordLayout) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {100, 200, 300};
    // A quarter turn about z: x goes to y.
    const float half = std::sqrt(0.5f);
    info.rotation = {0, 0, half, half};
    info.collisionsEnabled = 1;
    info.layer = 4;
    info.friction = 0.25f;
    const BodyHandle body = MakeBody(box.Get(), info);
    body->SetLinearVelocity({100, 0, 0});
    body->SetAngularVelocity({0, 0, 2});
    const std::vector<std::uint8_t> bytes = Saved(*body);
    // Fatal on purpose: the reads below index the bytes without a bounds check.
    ASSERT_EQ(bytes.size(), kBodySaveSize);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_NEAR(FloatAt(bytes, 1), 0.0f, 1e-5f);   // first column x
    EXPECT_NEAR(FloatAt(bytes, 5), 1.0f, 1e-5f);   // first column y
    EXPECT_NEAR(FloatAt(bytes, 17), -1.0f, 1e-5f); // second column x
    // Lengths are saved divided by 100, so position (100, 200, 300) becomes (1, 2, 3) and a speed
    // of 100 becomes 1. Angular velocity is not scaled: 2 stays 2.
    EXPECT_NEAR(FloatAt(bytes, 49), 1.0f, 1e-5f);  // position x, kit units
    EXPECT_NEAR(FloatAt(bytes, 57), 3.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(bytes, 65), 1.0f, 1e-5f);  // linear velocity x
    EXPECT_NEAR(FloatAt(bytes, 89), 2.0f, 1e-5f);  // angular velocity z
    EXPECT_FLOAT_EQ(FloatAt(bytes, 97), 0.25f);
    EXPECT_FLOAT_EQ(FloatAt(bytes, 101), 0.4f);
    // The motion type, 5 for a box that is neither fixed nor keyframed.
    EXPECT_EQ(U32At(bytes, 105), 5u);
    EXPECT_EQ(bytes[109], 1);
    EXPECT_EQ(U32At(bytes, 110), 4u);
    EXPECT_EQ(U32At(bytes, 114), body->GetFilterInfo());
}

TEST_F(RigidBodyTest, SaveAndLoadRoundTrip) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {100, 200, 300};
    info.rotation = QVRotation(0.1f, 0.2f, 0.3f, 0.9f).Normalize();
    info.collisionsEnabled = 1;
    info.layer = 4;
    info.keyframed = 1;
    const BodyHandle source = MakeBody(box.Get(), info);
    source->SetLinearVelocity({10, 20, 30});
    source->SetAngularVelocity({1, 0, 0});
    source->SetFriction(0.8f);
    source->SetSystemGroup(12);
    const std::vector<std::uint8_t> bytes = Saved(*source);

    // Made with the default record: not keyframed, other layer, other material. What matches the
    // source after loading must have come from the saved bytes.
    const BodyHandle target = MakeBody(box.Get());
    VectorInStream in(bytes);
    ASSERT_TRUE(target->Load(in));
    EXPECT_EQ(Saved(*target).size(), bytes.size());
    const std::vector<std::uint8_t> again = Saved(*target);
    // Transform and velocities, float by float.
    for (std::size_t at = 1; at + 4 <= 97; at += 4) {
        EXPECT_NEAR(FloatAt(again, at), FloatAt(bytes, at), 1e-4f) << at;
    }
    EXPECT_EQ(target->GetMotionType(), 6u);
    EXPECT_FLOAT_EQ(target->GetFriction(), 0.8f);
    EXPECT_EQ(target->GetFilterInfo(), source->GetFilterInfo());
    EXPECT_EQ(target->GetLayer(), 4);
}

TEST_F(RigidBodyTest, LoadRefusesBadRecordsAndLeavesTheBodyAlone) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    RigidBodyCreateInfo info;
    info.position = {100, 0, 0};
    const BodyHandle source = MakeBody(box.Get(), info);
    const std::vector<std::uint8_t> good = Saved(*source);
    // Returns a copy of the good record with four bytes replaced, lowest byte first as the format
    // has them. Using at() makes an offset past the end throw instead of writing outside the
    // record.
    const auto with = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    const std::uint32_t nanBits = 0x7FC00000u;
    // Each entry damages one value. Offset 53 is position y, 69 linear velocity y, 97 friction and
    // 105 the motion type. The scaled rotation is finite, but a column of length 2 is no pure
    // rotation.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"motion type 4", with(105, 4)},
        {"motion type 0", with(105, 0)},
        {"NaN position", with(53, nanBits)},
        {"NaN velocity", with(69, nanBits)},
        {"NaN friction", with(97, nanBits)},
        {"scaled rotation", with(1, 0x40000000u)},  // first column (2, 0, 0)
    };
    const BodyHandle target = MakeBody(box.Get());
    // 0.3 is neither the default nor the saved friction, so both a reset and a partly applied
    // record would show.
    target->SetFriction(0.3f);
    for (const auto& [name, bytes] : cases) {
        VectorInStream in(bytes);
        EXPECT_FALSE(target->Load(in)) << name;
        EXPECT_FLOAT_EQ(target->GetFriction(), 0.3f) << name;
        EXPECT_EQ(target->GetMotionType(), 5u) << name;
    }
    // Each proper prefix of the record must be refused, even one that lacks only the last byte.
    // The saved x is 100 and the target sits at 0, so an early write of the transform is caught.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        VectorInStream in({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_FALSE(target->Load(in)) << cut;
        QVVector position;
        QVRotation rotation;
        target->GetTransform(position, rotation);
        EXPECT_EQ(position.x, 0.0f) << cut;
    }
    // A body without a kit body has nothing to load into.
    BodyHandle empty(CPhysicsRigidBody::Alloc());
    VectorInStream in(good);
    EXPECT_FALSE(empty->Load(in));
}

// Unlike NaN, a finite restitution outside the range does not make Load fail: it is clamped, -1 to
// 0 and 2 to 1. The huge values check that the clamp comes before any conversion to a byte.
TEST_F(RigidBodyTest, LoadKeepsRestitutionWithinZeroToOne) {
    const PhysicsShapeRef box = Box({10, 10, 10});
    const BodyHandle source = MakeBody(box.Get());
    const std::vector<std::uint8_t> good = Saved(*source);
    const struct {
        float saved;
        float loaded;
        // The byte expected on the network. The product is cut off, not rounded: 0.5 x 255 = 127.5
        // is sent as 127.
        std::uint32_t netByte;
    } cases[] = {{-1.0f, 0.0f, 0}, {-1e30f, 0.0f, 0}, {2.0f, 1.0f, 255}, {1e30f, 1.0f, 255}, {0.5f, 0.5f, 127}};
    const BodyHandle target = MakeBody(box.Get());
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + 101, &c.saved, 4);
        VectorInStream in(bytes);
        ASSERT_TRUE(target->Load(in)) << c.saved;
        EXPECT_FLOAT_EQ(target->GetRestitution(), c.loaded) << c.saved;
        // The network byte is restitution x 255: in range only for 0..1.
        PacketBitWriter writer;
        target->WriteNetState(0x40, writer);
        PacketBitReader reader(writer.writer);
        // Fields follow; layer, group, collisions, in world, friction absent.
        const std::uint32_t head[7] = {1, 0, 0, 0, 0, 0, 1};
        // These seven bits must be read first, since the restitution byte directly follows its own
        // presence bit.
        for (const std::uint32_t bit : head) EXPECT_EQ(reader.ReadBits(1), bit) << c.saved;
        EXPECT_EQ(reader.ReadBits(8), c.netByte) << c.saved;
    }
}

TEST_F(RigidBodyTest, ImpulsesAndInertiaConvertUnits) {
    const PhysicsShapeRef box = Box({100, 100, 100}, 6.0f);
    const BodyHandle body = MakeBody(box.Get());
    // Applied at the centre of mass, so the impulse has no lever arm and gives no spin. In game
    // units 600 / 6 kg = 100 units per second.
    body->ApplyImpulse({600, 0, 0}, body->GetCenterOfMass());
    EXPECT_NEAR(body->GetLinearVelocity().x, 100.0f, 1e-3f);  // 6 kg at 1 m/s
    QVMatrix inertia;
    body->GetInertiaTensor(inertia);
    // For a solid box with half sizes b and c across the axis, the inertia is m / 3 x (b² + c²): 6
    // / 3 x (100² + 100²) = 40000 in kg and game units squared.
    EXPECT_NEAR(inertia.At(0, 0), 6.0f / 3.0f * 2.0f * 10000.0f, 1.0f);
    QVMatrix inverse;
    body->GetInverseInertiaTensor(inverse);
    // The cube's tensor is diagonal, so each diagonal entry of the inverse is the reciprocal of
    // its counterpart. A length scale applied the same way to both would leave a product far from
    // 1.
    EXPECT_NEAR(inverse.At(1, 1) * inertia.At(1, 1), 1.0f, 1e-3f);
}

// Holds 300 bodies at once before releasing any, so they cannot be one slot handed out again and
// again. Each must come out with the default flags and no replication index. No world is needed,
// as none of them gets a kit body.
TEST(RigidBodyPool, BodiesComeFromThePoolAndGoBack) {
    std::vector<CPhysicsRigidBody*> bodies;
    for (int i = 0; i < 300; ++i) {
        CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
        ASSERT_TRUE(body);
        EXPECT_EQ(body->GetFlags(), kBodyFlagCollisions | kBodyFlagTransformReplicated);
        EXPECT_EQ(body->GetReplicationIndex(), -1);
        bodies.push_back(body);
    }
    for (CPhysicsRigidBody* body : bodies) body->Release();
}

// A box turned 30 degrees inside a transform shape and moved off the origin:
// its principal frame is neither the body's origin nor its axes.
PhysicsShapeRef TurnedBox() {
    QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
    EXPECT_TRUE(box->Init({40, 10, 20}, 5.0f, 0, 0.0f));
    // 0.5236 radians is 30 degrees; the quaternion takes the sine and cosine of half of it.
    const float angle = 0.5236f;
    QVRef<CPhysicsTransformShape> turned = phys_NewShape<CPhysicsTransformShape>();
    EXPECT_TRUE(turned->Init(box.Get(), QVRigidTransform({30, -20, 10}, {0, 0, std::sin(angle / 2), std::cos(angle / 2)})));
    return PhysicsShapeRef::Adopt(turned.Detach());
}

void ExpectTransform(const CPhysicsRigidBody& body, const QVVector& position, const QVRotation& rotation) {
    QVVector p;
    QVRotation r;
    body.GetTransform(p, r);
    EXPECT_NEAR(p.x, position.x, 0.01f);
    EXPECT_NEAR(p.y, position.y, 0.01f);
    EXPECT_NEAR(p.z, position.z, 0.01f);
    // A quaternion and its negative stand for the same rotation, so the dot product of two equal
    // rotations may be 1 or -1. Its absolute value is compared for that reason.
    const float dot = r.x * rotation.x + r.y * rotation.y + r.z * rotation.z + r.w * rotation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f);
}

// Sends a body with an offset and turned mass frame through creation, SetTransform, keyframing and
// save and load. After each of them GetTransform must give the body's own frame; a conversion
// missed in one direction would show as a shift or a turn.
TEST_F(RigidBodyTest, ThePrincipalFrameNeverShows) {
    const PhysicsShapeRef shape = TurnedBox();
    RigidBodyCreateInfo info;
    info.position = {100, 200, 300};
    info.rotation = QVRotation(0.2f, 0.1f, 0.0f, 0.97f).Normalize();
    info.keyframed = 1;
    const BodyHandle body = MakeBody(shape.Get(), info);
    ExpectTransform(*body, info.position, info.rotation);
    // The centre of mass is the box's centre, placed by the body's transform.
    const QVRigidTransform placed(info.position, info.rotation);
    const QVVector com = placed.Apply({30, -20, 10});
    EXPECT_NEAR((body->GetCenterOfMass() - com).Mag(), 0.0f, 0.01f);

    const QVVector target(150, 180, 320);
    const QVRotation turn = QVRotation(0.0f, 0.3f, 0.0f, 0.95f).Normalize();
    body->SetTransform(target, turn);
    ExpectTransform(*body, target, turn);

    // Keyframing reaches its target in one substep of the time given.
    const float dt = PhysicsFixedStep(45);
    const QVVector next(160, 170, 330);
    // The last argument is one over the time allowed. With 1 / dt the body gets the speed that
    // covers the distance in dt, so the single step of dt below ends on the target; a longer step
    // would carry it past.
    body->KeyframeToTransform(next, info.rotation, 1.0f / dt);
    world_->Step(dt, dt, 1);
    ExpectTransform(*body, next, info.rotation);

    // Saved and loaded, the body frame comes back.
    VectorOutStream out;
    ASSERT_TRUE(body->Save(out));
    // Created at the default place and not keyframed, so the pose checked at the end is the loaded
    // one.
    const BodyHandle copy = MakeBody(shape.Get());
    VectorInStream in(out.Bytes());
    ASSERT_TRUE(copy->Load(in));
    ExpectTransform(*copy, next, info.rotation);
}

}  // namespace
