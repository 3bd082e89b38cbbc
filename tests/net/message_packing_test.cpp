// The bit layouts message objects share: compressed angles, the yaw byte,
// compressed positions and rotations, packed world positions, object and
// timer references, and what each makes of hostile or cut input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/timers/timer_interface.h"
#include "core/timers/timer_side.h"
#include "files/compress/compress.h"
#include "files/streams/mem_streams.h"
#include "files/streams/streams.h"
#include "message_test_support.h"
#include "net/messages/message_packing.h"
#include "net/messages/message_replication_hooks.h"
#include "net/replication/client_id_table.h"
#include "net/replication/object_id_code.h"
#include "net/replication/server_replication_table.h"

namespace {

using message_test::FakeCompress;
using message_test::FakeObjects;
using message_test::FakeWorld;
using message_test::MessageFixture;

// Single-precision values, because the low ends are compared for exact equality with what the
// reader returns.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

class MessagePacking : public MessageFixture {};

// Two angles and the values expected in their fields: 13 bits for the first, 11 for the second.
struct AngleCase {
    float a, b;
    std::uint32_t fieldA, fieldB;
};

TEST_F(MessagePacking, CompressedAnglesFillTheirFieldsAndClampWhatLiesOutside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fields run from 0 to 8191 (2^13 - 1) and 0 to 2047 (2^11 - 1). An angle of 0 lies in the
    // middle, at 4095.5 and 1023.5, and is rounded up to 4096 and 1024. NaN is neither above nor
    // below the range and goes out as 0.
    const AngleCase cases[] = {
        {-kPi, -kHalfPi, 0, 0},
        {kPi, kHalfPi, 8191, 2047},
        {0.0f, 0.0f, 4096, 1024},
        // Past the ends the top field would wrap to 0, a negative one would
        // not convert at all.
        {4.0f, 2.0f, 8191, 2047},
        {-100.0f, -7.0f, 0, 0},
        {nan, nan, 0, 0},
        {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 8191, 0},
    };
    for (const AngleCase& c : cases) {
        CPacketWriter writer;
        WriteCompressedAngles(writer, c.a, c.b);
        // 13 + 11 bits. The test stops here on a mismatch, since the field reads below depend on
        // this layout.
        ASSERT_EQ(writer.GetBitCount(), 24u);
        CPacketReader reader = ReaderOf(writer);
        EXPECT_EQ(reader.ReadBits(13), c.fieldA) << c.a;
        EXPECT_EQ(reader.ReadBits(11), c.fieldB) << c.b;
    }
}

TEST_F(MessagePacking, CompressedAnglesReadBackTheLowEndExactlyAndStayWithinAStepElsewhere) {
    CPacketWriter writer;
    WriteCompressedAngles(writer, -kPi, -kHalfPi);
    CPacketReader low = ReaderOf(writer);
    // Started at a value that is not the answer, so a read that stores nothing would be noticed.
    float a = 1.0f, b = 1.0f;
    ReadCompressedAngles(low, &a, &b);
    EXPECT_EQ(a, -kPi);
    EXPECT_EQ(b, -kHalfPi);

    // Written over 8191 (2047) steps, read back over 8192 (2048): the error
    // stays under a step and a half.
    for (int i = 0; i <= 1000; ++i) {
        // With i from 0 to 1000 inclusive both ends of the range are covered. At the top, field
        // 8191 reads back as pi - 2 * pi / 8192, one whole step low.
        const float sa = -kPi + 2.0f * kPi * static_cast<float>(i) / 1000.0f;
        const float sb = -kHalfPi + kPi * static_cast<float>(i) / 1000.0f;
        CPacketWriter sweep;
        WriteCompressedAngles(sweep, sa, sb);
        CPacketReader reader = ReaderOf(sweep);
        ReadCompressedAngles(reader, &a, &b);
        // One step is 2 * pi / 8192, about 0.00077, which allows an error of about 0.00115. Half a
        // step comes from rounding and up to one from the different divisors.
        EXPECT_NEAR(a, sa, 1.5f * 2.0f * kPi / 8192.0f) << sa;
        EXPECT_NEAR(b, sb, 1.5f * kPi / 2048.0f) << sb;
    }
}

TEST_F(MessagePacking, TheYawByteKeepsTheHeadingOnly) {
    EXPECT_EQ(YawByteOf(QVRotation::Identity()), 0);
    // A half turn to the left and to the right is the same heading, so either sign is correct.
    const std::int8_t halfTurn = YawByteOf(quat_FromEuler(0.0f, kPi, 0.0f));
    EXPECT_TRUE(halfTurn == 126 || halfTurn == -126) << int{halfTurn};
    // A step is pi / 127, so a quarter turn is 63.5 steps. It is cut toward zero, giving 63 here
    // and -63 for the opposite turn.
    EXPECT_EQ(YawByteOf(quat_FromEuler(0.0f, kHalfPi, 0.0f)), 63);
    EXPECT_EQ(YawByteOf(quat_FromEuler(0.0f, -kHalfPi, 0.0f)), -63);
    // A rotation that is not a number has no heading and is written as 0.
    EXPECT_EQ(YawByteOf(QVRotation(std::nanf(""), 0.0f, 0.0f, 1.0f)), 0);

    CPacketWriter writer;
    // 0x80 is -128 as a signed byte, one step beyond -127 and so slightly past a half turn. It is
    // written by hand to check that reading accepts the whole range of the byte.
    writer.WriteBits(0x80, 8);
    // The heading 1.0 is about 40.4 steps, stored as 40, and reads back as roughly 0.989, within
    // the one step allowed below.
    WriteYawByte(writer, quat_FromEuler(0.4f, 1.0f, -0.3f));
    CPacketReader reader = ReaderOf(writer);
    const QVRotation lowest = ReadYawByte(reader);
    EXPECT_FLOAT_EQ(-128 * kYawByteRadiansPerStep, -3.1663296f);
    EXPECT_TRUE(Float4NearlyEqual(lowest, quat_FromEuler(0.0f, -3.1663296f, 0.0f), 1e-6f));
    // Pitch and roll are gone; the heading is kept to a step.
    const QVVector forward = quat_GetForward(ReadYawByte(reader));
    EXPECT_NEAR(forward.y, 0.0f, 1e-6f);
    // Forward points along z at heading 0 and turns toward x, hence the order of the arguments.
    EXPECT_NEAR(std::atan2(forward.x, forward.z), 1.0f, kYawByteRadiansPerStep);
}

TEST_F(MessagePacking, ARotationTakesThreeOrSixBytesByItsFirstByte) {
    FakeCompress compress;
    compress.unpacked = QVRotation(0.0f, 1.0f, 0.0f, 0.0f);
    // A negative first byte marks the short form: three bytes are sent and the other three
    // dropped.
    const std::int8_t marked[6] = {-63, 10, 20, 30, 40, 50};
    const std::int8_t whole[6] = {0, 10, 20, 30, 40, 50};
    for (const std::int8_t* bytes : {marked, whole}) {
        // The fake hands out these bytes whatever rotation is written, so the test controls the
        // first byte and with it the length.
        std::copy(bytes, bytes + 6, compress.packed.bytes);
        CPacketWriter writer;
        WriteCompressedRotation(writer, QVRotation::Identity(), compress);
        // A known byte behind the rotation shows that the reader consumed exactly as many bits as
        // were written.
        writer.WriteBits(0x5A, 8);
        const std::uint32_t expected = bytes[0] < 0 ? 24u : 48u;
        EXPECT_EQ(writer.GetBitCount(), expected + 8);
        CPacketReader reader = ReaderOf(writer);
        EXPECT_EQ(ReadCompressedRotation(reader, compress), compress.unpacked);
        EXPECT_EQ(reader.ReadBits(8), 0x5Au);
        for (int i = 0; i < 6; ++i) {
            // The conditional applies to the whole or-expression: all six bytes must arrive in the
            // long form, while the short form leaves bytes 3 to 5 at 0 for the unpacker.
            EXPECT_EQ(compress.lastUnpacked.bytes[i], i < 3 || bytes[0] >= 0 ? bytes[i] : 0) << i;
        }
    }
}

TEST_F(MessagePacking, RotationsAndPositionsFromTheWireAreAlwaysFinite) {
    FakeCompress compress;
    compress.unpacked = QVRotation(std::nanf(""), 0.0f, 0.0f, 1.0f);
    CPacketWriter rotation;
    // The first byte is 0 and so announces six bytes, but only three are there. The fake then
    // returns a NaN rotation, which must be replaced by the identity.
    rotation.WriteBits(0, 24);
    CPacketReader rotationReader = ReaderOf(rotation);
    EXPECT_EQ(ReadCompressedRotation(rotationReader, compress), QVRotation::Identity());

    const CCompress& real = GetCompress();
    for (const float major : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()}) {
        CPacketWriter writer;
        // The layout is a 32-bit float, two 16-bit fields and a byte, 72 bits in all. The float is
        // planted by its bit pattern, since it scales the other components and would spread NaN or
        // infinity to them.
        writer.WriteBits(std::bit_cast<std::uint32_t>(major), 32);
        // The remaining fields are not 0, so a zero vector can only come from rejecting the float.
        writer.WriteBits(0xFFFF, 16);
        writer.WriteBits(0x1234, 16);
        writer.WriteBits(0xFF, 8);
        CPacketReader reader = ReaderOf(writer);
        const QVVector v = ReadCompressedPosition(reader, real);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_EQ(v.Mag(), 0.0f);
        // A rejected position still consumes its full 72 bits, which keeps whatever follows it
        // aligned.
        EXPECT_EQ(reader.GetPosition(), 72u);
    }
}

TEST_F(MessagePacking, RealCompressionRoundTripsPositionsAndRotationsThroughMessages) {
    const CCompress& real = GetCompress();
    // The cases are two components of equal size and opposite sign, a large negative one that
    // dominates the others, and the zero vector.
    const QVVector positions[] = {{1.0f, -1.0f, 0.5f}, {-300.0f, 12.5f, 7.0f}, {0.0f, 0.0f, 0.0f}};
    for (const QVVector& p : positions) {
        CPacketWriter writer;
        WriteCompressedPosition(writer, p, real);
        EXPECT_EQ(writer.GetBitCount(), 72u);
        CPacketReader reader = ReaderOf(writer);
        const QVVector back = ReadCompressedPosition(reader, real);
        // The error scales with the largest component: for -300 it is 300 / 65536, about 0.0046.
        // For the zero vector the tolerance is 0, so it has to come back exactly.
        const float tolerance = std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))) / 65536.0f;
        EXPECT_NEAR(back.x, p.x, tolerance);
        EXPECT_NEAR(back.y, p.y, tolerance);
        EXPECT_NEAR(back.z, p.z, tolerance);
    }
    // Upright rotations mark their first byte and need only three bytes.
    const QVRotation rotations[] = {QVRotation::Identity(), quat_FromEuler(0.0f, 2.0f, 0.0f),
                                    quat_FromEuler(0.3f, -1.0f, 1.2f)};
    for (const QVRotation& r : rotations) {
        CPacketWriter writer;
        WriteCompressedRotation(writer, r, real);
        const std::uint32_t bits = writer.GetBitCount();
        // The length is pinned for the identity only; for the other rotations it is enough that
        // reading takes as many bits as writing produced.
        if (r == QVRotation::Identity()) {
            EXPECT_EQ(bits, 24u);
        }
        CPacketReader reader = ReaderOf(writer);
        const QVRotation back = ReadCompressedRotation(reader, real);
        EXPECT_EQ(reader.GetPosition(), bits);
        // Directions are compared and not the four components, because a quaternion and its
        // negative describe the same rotation.
        const QVVector f = quat_GetForward(r), fb = quat_GetForward(back);
        EXPECT_NEAR(f.Dot(fb), 1.0f, 0.01f);
    }
}

TEST_F(MessagePacking, PackedWorldPositionsGoThroughTheSidesWorld) {
    FakeWorld world;
    world.scale = 100.0f;
    CPacketWriter writer;
    WritePackedWorldPos(writer, {1.0f, 2.5f, 3.0f}, world.Hooks());
    EXPECT_EQ(writer.GetBitCount(), 48u);
    // Without hooks the position still takes up its place in the packet.
    WritePackedWorldPos(writer, {1.0f, 2.0f, 3.0f}, MessageWorldHooks{});
    CPacketReader reader = ReaderOf(writer);
    const QVVector back = ReadPackedWorldPos(reader, world.Hooks());
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_EQ(back.y, 2.5f);
    EXPECT_EQ(back.z, 3.0f);
    EXPECT_EQ(world.lastExtra, 0);  // the fourth field is always 0 on reading
    // Read with a working world, so the zero result comes from the packet and not from missing
    // hooks.
    EXPECT_EQ(ReadPackedWorldPos(reader, world.Hooks()).Mag(), 0.0f);  // no world: zeros went out
}

TEST_F(MessagePacking, PooledObjectReferencesAreABitAndTheReplicationId) {
    FakeObjects objects;
    objects.SetId(1, 300);
    objects.SetId(2, 5);
    const MessageObjectHooks hooks = objects.Hooks();
    CPacketWriter writer;
    WritePooledObjectRef(writer, nullptr, hooks);
    // A null reference is a single 0 bit with no id behind it.
    EXPECT_EQ(writer.GetBitCount(), 1u);
    WritePooledObjectRef(writer, objects.Object(1), hooks);
    // The bit of the null reference before it, then this reference's present bit and the code for
    // id 300, whose length depends on the id.
    EXPECT_EQ(writer.GetBitCount(), 1u + 1u + GetReplicationIdBits(300));
    WritePooledObjectRef(writer, objects.Object(3), hooks);  // has no id: null
    WritePooledObjectRef(writer, objects.Object(2), MessageObjectHooks{});  // no hooks: null
    // A resolvable object written last. It is read without hooks below, and the 0x3C behind it
    // shows whether its id was stepped over.
    WritePooledObjectRef(writer, objects.Object(2), hooks);
    writer.WriteBits(0x3C, 8);

    CPacketReader reader = ReaderOf(writer);
    EXPECT_EQ(ReadPooledObjectRef(reader, hooks), nullptr);
    EXPECT_EQ(ReadPooledObjectRef(reader, hooks), objects.Object(1));
    EXPECT_EQ(ReadPooledObjectRef(reader, hooks), nullptr);
    EXPECT_EQ(ReadPooledObjectRef(reader, hooks), nullptr);
    // Without a way to resolve it the id is still read, so what follows
    // stays in place.
    EXPECT_EQ(ReadPooledObjectRef(reader, MessageObjectHooks{}), nullptr);
    EXPECT_EQ(reader.ReadBits(8), 0x3Cu);
}

TEST_F(MessagePacking, AHostileOrCutObjectReferenceReadsAsNull) {
    FakeObjects objects;
    // Id 0 belongs to a real object, so a reader that took missing bits for an id would find
    // something and return it.
    objects.SetId(1, 0);
    const MessageObjectHooks hooks = objects.Hooks();
    // An id code far past the u16 range: every "more" bit set.
    CPacketWriter hostile;
    hostile.WriteBits(1, 1);
    // 40 * 32 = 1280 one bits, so the id code never comes to an end in range.
    for (int i = 0; i < 40; ++i) hostile.WriteBits(0xFFFFFFFF, 32);
    CPacketReader reader = ReaderOf(hostile);
    EXPECT_EQ(ReadPooledObjectRef(reader, hooks), nullptr);
    // The bad id is refused before the lookup hook is called, not merely unknown to it.
    EXPECT_EQ(objects.finds, 0);

    CPacketWriter cut;
    cut.WriteBits(1, 1);
    CPacketReader cutReader = ReaderOf(cut);
    // The missing bits would read as zeros and name id 0.
    EXPECT_EQ(ReadPooledObjectRef(cutReader, hooks), nullptr);
    EXPECT_EQ(objects.finds, 0);
    // Here even the present bit is missing, and it reads as 0, the same as null.
    CPacketReader empty;
    EXPECT_EQ(ReadPooledObjectRef(empty, hooks), nullptr);
}

TEST_F(MessagePacking, SavedGameReferencesAreTypeAndObjectId) {
    FakeObjects objects;
    objects.SetSaved(1, 3, 42);
    // Type 6 is the last of the seven types and 0xFFFE lies close to the top of the 16-bit ids, so
    // both fields are tried near their upper limits.
    objects.SetSaved(2, 6, 0xFFFE);
    const MessageSavedObjectHooks hooks = objects.SavedHooks();
    CPacketWriter writer;
    WriteSavedObjectRef(writer, objects.Object(1), hooks);
    WriteSavedObjectRef(writer, objects.Object(2), hooks);
    WriteSavedObjectRef(writer, nullptr, hooks);
    WriteSavedObjectRef(writer, objects.Object(4), hooks);  // being removed: no type and id
    writer.WriteBits(9, 4);  // a type past the seven
    writer.WriteBits(42, 16);
    // Each reference is 4 bits of type and 16 of id, null included, so there is no shorter form
    // for null.
    EXPECT_EQ(writer.GetBitCount(), 5u * 20u);

    CPacketReader reader = ReaderOf(writer);
    // A copy with its own position, so the raw fields can be examined without disturbing the
    // reader.
    CPacketReader raw(reader);
    EXPECT_EQ(ReadSavedObjectRef(reader, hooks), objects.Object(1));
    EXPECT_EQ(ReadSavedObjectRef(reader, hooks), objects.Object(2));
    // The third reference, the null one, starts at 2 * 20 = 40.
    raw.SetPosition(40);
    EXPECT_EQ(raw.ReadBits(4), kSavedRefNoType);
    EXPECT_EQ(raw.ReadBits(16), kSavedRefNoId);
    EXPECT_EQ(ReadSavedObjectRef(reader, hooks), nullptr);
    EXPECT_EQ(ReadSavedObjectRef(reader, hooks), nullptr);
    // Taken just before the last read. Id 42 exists under type 3, but the type sent is 9, so the
    // type check alone has to stop the search.
    const int findsBefore = objects.finds;
    EXPECT_EQ(ReadSavedObjectRef(reader, hooks), nullptr);
    EXPECT_EQ(objects.finds, findsBefore);  // no search for a type that cannot be
}

TEST_F(MessagePacking, TimersGoByTheirSavedIndexAndNullNeverSearches) {
    CTimerSide side;
    ASSERT_TRUE(side.Init(0));
    CTimerNode* saved = side.List().CreateTimer();
    ASSERT_NE(saved, nullptr);
    char buffer[4096];
    IOutStream* out = CreateMemOutStream(buffer, sizeof(buffer));
    // Only the timers in the list at this moment get an index, so the second timer must be created
    // after this call.
    ASSERT_TRUE(side.List().SaveTimers(*out));  // numbers the timers
    out->Release();
    // A timer made after the save has no saved index: a search for "none"
    // would find it.
    CTimerNode* unsaved = side.List().CreateTimer();
    ASSERT_NE(unsaved, nullptr);
    ASSERT_EQ(unsaved->GetSavedIndex(), -1);
    // Reading for the server family looks in the side registered here, so it has to be set before
    // the first read.
    timer_SetServerSide(&side);

    CPacketWriter writer;
    WriteTimerRef(writer, saved);
    WriteTimerRef(writer, nullptr);
    WriteTimerRef(writer, unsaved);
    // A timer reference is 32 bits wide. Just one timer was saved, so no timer has the index 77.
    writer.WriteBits(77, 32);
    CPacketReader reader = ReaderOf(writer);
    EXPECT_EQ(ReadTimerRef(reader, MessageFamily::Server), saved);
    EXPECT_EQ(ReadTimerRef(reader, MessageFamily::Server), nullptr);
    EXPECT_EQ(ReadTimerRef(reader, MessageFamily::Server), nullptr);
    EXPECT_EQ(ReadTimerRef(reader, MessageFamily::Server), nullptr);  // no such index
    // The side is a local object: the global pointer to it is cleared before the side is shut down
    // and goes out of scope.
    timer_SetServerSide(nullptr);
    saved->Release();
    unsaved->Release();
    side.Term();
}

TEST_F(MessagePacking, TheReplicationTablesNameObjectsOnly) {
    FakeObjects items;
    CServerReplicationTable server;
    const std::uint32_t object = server.AddItem(kReplicationObject, items.Object(1));
    // A valid entry of another kind. Its id is in use, yet looking it up as an object has to give
    // null.
    const std::uint32_t sound = server.AddItem(kReplicationSound, items.Object(2));
    EXPECT_EQ(msg_FindServerReplicated(&server, object), items.Object(1));
    EXPECT_EQ(msg_FindServerReplicated(&server, sound), nullptr);
    EXPECT_EQ(msg_FindServerReplicated(&server, 5000), nullptr);

    ClientReplicationCallbacks callbacks;
    callbacks.context = &items;
    // The lambda captures nothing and gets the fake through the context pointer. It returns the
    // object numbered like the id, so id 3 is expected to give Object(3).
    callbacks.create = [](void* context, CClientShell*, std::uint32_t id, std::uint32_t, CPacketReader&) -> void* {
        return static_cast<FakeObjects*>(context)->Object(static_cast<int>(id));
    };
    CClientObjectIDTable client(callbacks);
    CPacketWriter kinds;
    // Each Add takes a 2-bit kind from the same reader, so the order here matches the calls below:
    // id 3 becomes an object, id 4 a body.
    kinds.WriteBits(kReplicationObject, 2);
    kinds.WriteBits(kReplicationBody, 2);
    kinds.WriteBits(0, 8);
    CPacketReader reader = ReaderOf(kinds);
    ASSERT_TRUE(client.Add(nullptr, reader, 3));
    ASSERT_TRUE(client.Add(nullptr, reader, 4));
    EXPECT_EQ(msg_FindClientReplicated(&client, 3), items.Object(3));
    EXPECT_EQ(msg_FindClientReplicated(&client, 4), nullptr);  // a physics body is no object
    // 70000 lies past the 16-bit range of ids and has to be answered with null like an unused one.
    EXPECT_EQ(msg_FindClientReplicated(&client, 70000), nullptr);
}

}  // namespace
