// Shared pieces of the physics tests: byte streams, the packet bit adapters,
// a recording replication sink and owner, and a started kit with a world.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_stream.h"
#include "support/byte_in_stream.h"
#include "support/byte_out_stream.h"
#include "world/physics/body_owner.h"
#include "world/physics/physics_bits.h"
#include "world/physics/physics_replication.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

using VectorInStream = ByteInStream;

using VectorOutStream = ByteOutStream;

// The packet writer is public so that a test can pass what was written through the interface on to
// a PacketBitReader.
class PacketBitWriter final : public IPhysicsBitWriter {
public:
    void WriteBits(std::uint32_t value, std::uint32_t n) override { writer.WriteBits(value, n); }
    void WriteData(const void* buffer, std::uint32_t n) override { writer.WriteData(buffer, n); }
    CPacketWriter writer;
};

class PacketBitReader final : public IPhysicsBitReader {
public:
    explicit PacketBitReader(CPacketWriter& writer) { reader.FromWriter(writer); }
    // Exposes just the first `bits` bits of the packet, so a test can present one that ends early;
    // with 12, reading starts at bit 0 and the range ends after bit 11.
    PacketBitReader(CPacketWriter& writer, std::uint32_t bits) {
        CPacketReader whole;
        whole.FromWriter(writer);
        reader.InitSubRange(whole, 0, bits);
    }
    std::uint32_t ReadBits(std::uint32_t n) override { return reader.ReadBits(n); }
    void ReadData(void* buffer, std::uint32_t n) override { reader.ReadData(buffer, n); }
    std::uint32_t GetBitsLeft() const override { return reader.GetBitsLeft(); }
    CPacketReader reader;
};

// One entry in the sink's log, kept in call order. `changes` carries bits for kMark and is 0 for
// the other two kinds.
struct SinkCall {
    enum Kind { kRegister, kUnregister, kMark } kind;
    std::int32_t index;
    std::uint32_t changes;
};

class RecordingSink final : public IPhysicsReplicationSink {
public:
    // Installs itself as the global sink for its lifetime. Destruction sets the sink to null
    // instead of restoring an earlier one, so lifetimes should not overlap.
    RecordingSink() { phys_SetReplicationSink(this); }
    ~RecordingSink() { phys_SetReplicationSink(nullptr); }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override {
        calls.push_back({SinkCall::kRegister, nextIndex, 0});
        // The index is not advanced, so two bodies registered in a row both get 7 unless the test
        // changes nextIndex in between.
        return nextIndex;
    }
    void UnregisterPhysicsBody(std::int32_t index) override { calls.push_back({SinkCall::kUnregister, index, 0}); }
    void MarkPhysicsBodyChanged(std::int32_t index, std::uint32_t changes) override {
        calls.push_back({SinkCall::kMark, index, changes});
    }
    // Combines the marks of all bodies, whatever their index: marks of 1 and 4 give 5. Clear
    // `calls` first to look at a single step.
    std::uint32_t MarkedBits() const {
        std::uint32_t bits = 0;
        for (const SinkCall& call : calls) {
            if (call.kind == SinkCall::kMark) bits |= call.changes;
        }
        return bits;
    }
    std::vector<SinkCall> calls;
    std::int32_t nextIndex = 7;
};

class CountingOwner final : public IPhysicsBodyOwner {
public:
    void UpdateFromPhysics() override { ++updates; }
    void SyncObjectFromPhysics(CPhysicsRigidBody&) override { ++syncs; }
    void DetachStandingObjects() override { ++detaches; }
    // Returns the pointer itself by reference, so the caller can chain this owner to another
    // through it. It lives in the owner, which must therefore stay alive while it is chained.
    IPhysicsBodyOwner*& PhysicsUpdateLink() override { return link; }
    int updates = 0;
    int syncs = 0;
    int detaches = 0;
    IPhysicsBodyOwner* link = nullptr;
};

// Releases a pooled body at the end of a scope.
struct BodyDeleter {
    // Goes through Release because the body comes from CPhysicsRigidBody::Alloc, not from new.
    void operator()(CPhysicsRigidBody* body) const {
        if (body) body->Release();
    }
};
using BodyHandle = std::unique_ptr<CPhysicsRigidBody, BodyDeleter>;

// A started kit and one world around the origin.
class PhysicsWorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The system has to be started before it can create a world. A failed assertion here skips
        // the test body, but gtest still runs TearDown.
        ASSERT_TRUE(CPhysicsSystem::Instance().Init());
        world_ = CPhysicsSystem::Instance().CreateWorld({-10000, -10000, -10000}, {10000, 10000, 10000});
        ASSERT_TRUE(world_);
    }
    void TearDown() override {
        // The world goes back before the system shuts down. Body handles local to a test body are
        // already gone by now; one kept as a fixture member would outlive both.
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world_));
        CPhysicsSystem::Instance().Term();
    }

    PhysicsShapeRef Box(const QVVector& halfExtents, float mass = 10.0f) {
        QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
        EXPECT_TRUE(box->Init(halfExtents, mass, 0, 0.0f));
        // Detach and Adopt pass the one reference from the typed handle to the general one, so the
        // shape is not released when `box` goes out of scope.
        return PhysicsShapeRef::Adopt(box.Detach());
    }
    PhysicsShapeRef Sphere(float radius, float mass = 10.0f) {
        QVRef<CPhysicsSphereShape> sphere = phys_NewShape<CPhysicsSphereShape>();
        EXPECT_TRUE(sphere->Init(radius, mass, 0));
        return PhysicsShapeRef::Adopt(sphere.Detach());
    }

    // A body in the world; info fields beyond shape and world as given.
    BodyHandle MakeBody(CPhysicsShape* shape, RigidBodyCreateInfo info = {}) {
        // `info` is a copy, so the caller's struct is left alone, and any shape or world set in it
        // is replaced here.
        info.shape = shape;
        info.world = world_.get();
        BodyHandle body(CPhysicsRigidBody::Alloc());
        // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a handle.
        EXPECT_TRUE(body);
        EXPECT_TRUE(body->Create(info));
        return body;
    }

    // Makes one Step call per frame, so 60 frames at the default time pass in one second in total.
    // Zero or fewer frames do nothing.
    void StepFrames(int frames, float frameTime = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) world_->Step(frameTime, PhysicsFixedStep(45), 2);
    }

    // Holds the world from SetUp until TearDown moves it out; MakeBody and StepFrames need it in
    // between.
    QVOwned<CPhysicsWorld> world_;
};
