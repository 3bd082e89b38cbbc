// The variable-length replication id code: exact bit layouts, sizes, round
// trips and the refusal of ids past the u16 range.
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"
#include "packet_test_util.h"

namespace {

CPacketReader ReaderOf(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

// A code starts with the low 8 bits of the id, then a bit telling whether more follow. Id 0 takes
// 8 + 1 = 9 bits; 256 needs a further chunk of 4 and its own bit, so 8 + 1 + 4 + 1 = 14.
TEST(ReplicationIdCode, LayoutOfSmallIdsFollowsTheChunkRule) {
    CPacketWriter writer;
    WriteReplicationId(writer, 0);
    ASSERT_EQ(writer.GetBitCount(), 9u);
    WriteReplicationId(writer, 256);
    ASSERT_EQ(writer.GetBitCount(), 9u + 14u);
    CPacketReader reader = ReaderOf(writer);
    EXPECT_EQ(reader.ReadBits(9), 0u);
    // 256: eight zeros, "more", four bits holding 1, "end".
    EXPECT_EQ(reader.ReadBits(8), 0u);
    EXPECT_EQ(reader.ReadBits(1), 1u);
    EXPECT_EQ(reader.ReadBits(4), 1u);
    EXPECT_EQ(reader.ReadBits(1), 0u);
}

TEST(ReplicationIdCode, SizesAtTheChunkBoundaries) {
    struct Case {
        std::uint32_t id;
        std::uint32_t bits;
    };
    // The chunks hold 8, 4, then 2 bits at a time, each followed by one bit. The size therefore
    // steps up after 255 (8 bits), 4095 (12), 16383 (14) and 65535 (16). 65536 is past the id
    // limit but the writer still encodes it, in 20 + 3 = 23 bits.
    const Case cases[] = {{0, 9},     {1, 9},      {255, 9},    {256, 14},   {4095, 14},
                          {4096, 17}, {16383, 17}, {16384, 20}, {65535, 20}, {65536, 23}};
    for (const Case& c : cases) {
        CPacketWriter writer;
        WriteReplicationId(writer, c.id);
        EXPECT_EQ(writer.GetBitCount(), c.bits) << c.id;
        EXPECT_EQ(GetReplicationIdBits(c.id), c.bits) << c.id;
    }
}

TEST(ReplicationIdCode, RandomIdsRoundTripBackToBack) {
    std::mt19937 random(25);
    std::uniform_int_distribution<std::uint32_t> any(0, kReplicationIdLimit - 1);
    std::vector<std::uint32_t> ids = {0, 255, 256, 4095, 4096, 16383, 16384, 65535};
    // The shift by 0 to 15 spreads the ids over all code lengths; without it about three quarters
    // would be 16384 or more and take 20 bits.
    for (int i = 0; i < 2000; ++i) ids.push_back(any(random) >> (random() % 16));
    CPacketWriter writer;
    std::uint32_t expectedBits = 0;
    for (std::uint32_t id : ids) {
        WriteReplicationId(writer, id);
        expectedBits += GetReplicationIdBits(id);
    }
    writer.WriteBits(0x5A, 7);  // a field after the ids stays aligned
    ASSERT_EQ(writer.GetBitCount(), expectedBits + 7);
    CPacketReader reader = ReaderOf(writer);
    for (std::uint32_t id : ids) ASSERT_EQ(ReadReplicationId(reader), id);
    EXPECT_EQ(reader.ReadBits(7), 0x5Au);
}

// The reader must consume the whole code before calling it bad, or the two bits written after it
// would be read from the middle of the id.
TEST(ReplicationIdCode, IdsPastTheU16RangeReadAsBadButStayAligned) {
    const std::uint32_t ids[] = {65536, 0x12345678, 0xFFFFFFFF};
    for (std::uint32_t id : ids) {
        CPacketWriter writer;
        WriteReplicationId(writer, id);
        writer.WriteBits(3, 2);
        CPacketReader reader = ReaderOf(writer);
        EXPECT_EQ(ReadReplicationId(reader), kReplicationBadId) << id;
        EXPECT_EQ(reader.ReadBits(2), 3u) << id;
    }
}

// 4097 has 1 in its low 8 bits, 0 in the next 4 and 1 in the next 2. If missing bits counted as
// zeros, a cut after 8 bits would pass for a finished code of id 1.
TEST(ReplicationIdCode, ACodeCutByTheEndIsBadNotSmaller) {
    CPacketWriter full;
    WriteReplicationId(full, 4097);
    const std::uint32_t bits = full.GetBitCount();
    CPacketReader whole;
    whole.FromWriter(full);
    for (std::uint32_t cut = 0; cut < bits; ++cut) {
        CPacketReader reader;
        reader.InitSubRange(whole, 0, cut);
        EXPECT_EQ(ReadReplicationId(reader), kReplicationBadId) << cut;
        EXPECT_TRUE(reader.IsAtEnd()) << cut;
    }
    CPacketReader reader;
    // The uncut range goes through the same InitSubRange call, showing that the failures above
    // come from the cut and not from reading a sub range.
    reader.InitSubRange(whole, 0, bits);
    EXPECT_EQ(ReadReplicationId(reader), 4097u);
}

// 3200 set bits make each "more" bit say that another chunk follows, far beyond the width of any
// id. The end of the data has to end the loop.
TEST(ReplicationIdCode, AnEndlessRunOfMoreBitsStopsAtTheEndOfTheReader) {
    CPacketWriter writer;
    for (int i = 0; i < 100; ++i) writer.WriteBits(0xFFFFFFFF, 32);
    CPacketReader reader = ReaderOf(writer);
    EXPECT_EQ(ReadReplicationId(reader), kReplicationBadId);
    EXPECT_TRUE(reader.IsAtEnd());
}

// The code takes 14 bits where the writer would use 9. The reader goes by the "more" bits and does
// not demand the shortest form.
TEST(ReplicationIdCode, ZeroHighChunksAfterAMoreBitStillGiveTheValue) {
    // Not what the writer produces, but a well-formed code of 5.
    CPacketWriter writer;
    writer.WriteBits(5, 8);
    writer.WriteBits(1, 1);
    writer.WriteBits(0, 4);
    writer.WriteBits(0, 1);
    CPacketReader reader = ReaderOf(writer);
    EXPECT_EQ(ReadReplicationId(reader), 5u);
}

}  // namespace
