// Vectors in streams: the byte layout both ways, chained reads, and reads
// and writes that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/stream_vector.h"
#include "timer_test_support.h"

namespace {

TEST(StreamVector, ThreeLittleEndianFloatsBothWays) {
    struct Case {
        QVVector vector;
        Bytes bytes;
    };
    // Each float is its IEEE 754 pattern with the lowest byte first: 1.0f is 0x3F800000, stored as
    // 00 00 80 3F. The smallest denormal is 0x00000001, so it shows if tiny values were flushed to
    // zero.
    const Case cases[] = {
        {{1.0f, -2.0f, 0.5f}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F}},
        {{0.0f, -0.0f, 100.0f}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xC8, 0x42}},
        {{std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(), 3.0e38f},
         {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x7F, 0xE6, 0xB1, 0x61, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector.x);
        TimerMemOut out;
        EXPECT_EQ(StreamWriteVector(out, c.vector), QV_OK);
        EXPECT_EQ(out.Data(), c.bytes);

        TimerMemIn in(c.bytes);
        // The sevens occur in no case, so a component that was not read would stand out.
        QVVector read(7.0f, 7.0f, 7.0f);
        EXPECT_FALSE(StreamReadVector(in, read).ErrorStatus());
        // Bit for bit, so that -0 and the denormal count.
        EXPECT_EQ(std::signbit(read.y), std::signbit(c.vector.y));
        EXPECT_EQ(read.x, c.vector.x);
        EXPECT_EQ(read.y, c.vector.y);
        EXPECT_EQ(read.z, c.vector.z);
        // Exactly the twelve bytes are used up, with no padding.
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(StreamVector, ChainedReadsTakeTheVectorsInOrder) {
    TimerMemOut out;
    const QVVector a(1.0f, 2.0f, 3.0f);
    const QVVector b(-4.0f, 5.5f, 0.25f);
    ASSERT_EQ(StreamWriteVector(out, a), QV_OK);
    ASSERT_EQ(StreamWriteVector(out, b), QV_OK);
    TimerMemIn in(out.Data());
    QVVector first;
    QVVector second;
    // The inner call returns the stream for the outer one, so first is filled before second.
    StreamReadVector(StreamReadVector(in, first), second);
    EXPECT_EQ(first.x, a.x);
    EXPECT_EQ(first.z, a.z);
    EXPECT_EQ(second.x, b.x);
    EXPECT_EQ(second.y, b.y);
    EXPECT_EQ(second.z, b.z);
}

// A truncated vector leaves the target whole as it was, never half-read.
TEST(StreamVector, AShortReadChangesNothingAndAShortWriteFails) {
    // Eight bytes hold x and y in full and nothing of z. The target starts with other values, so
    // an early store of x or y would show.
    TimerMemIn in(Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0});
    QVVector vector(9.0f, 8.0f, 7.0f);
    EXPECT_TRUE(StreamReadVector(in, vector).ErrorStatus());
    EXPECT_EQ(vector.x, 9.0f);
    EXPECT_EQ(vector.y, 8.0f);
    EXPECT_EQ(vector.z, 7.0f);

    // One byte short of the twelve needed; the check below wants nothing stored, not even the
    // floats that would fit.
    TimerMemOut full(11);
    EXPECT_NE(StreamWriteVector(full, vector), QV_OK);
    EXPECT_TRUE(full.Data().empty());
}

}  // namespace
