/*
 * Reads one section of a byte stream through CSectionStream and checks that the answers don't
 * depend on whether the stream can tell its length. A section is first told how many bytes it must
 * hold, then read, and at the end asked whether the reads got that far. Where the source has no
 * length, the requirement is met by reading ahead, and later reads drain those bytes before going
 * back to the source. A requirement that fails leaves the section in error, and a read after it
 * fails too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "files/streams/section_stream.h"
#include "support/byte_in_stream.h"

namespace {

// Byte i holds i modulo 256, because the 8-bit counter wraps, so an expected byte can be worked
// out from its stream position alone.
std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// The same section read through a stream that tells its length and one
// that cannot: requirements, reads, positions and the end check agree.
TEST(SectionStream, BothKindsOfStreamAnswerAlike) {
    for (const bool knownLength : {true, false}) {
        SCOPED_TRACE(knownLength ? "known length" : "no length");
        ByteInStream source(Counting(200000), knownLength);
        CSectionStream section(source);
        std::uint8_t head[4];
        ASSERT_EQ(section.Read(head, 4), QV_OK);
        EXPECT_EQ(head[3], 3);
        // The requirement counts from the current position, so it reaches byte 4 + 150000 =
        // 150004, and it must not move the position itself.
        ASSERT_TRUE(section.Require(150000));
        EXPECT_EQ(section.GetPos(), 4u);
        EXPECT_FALSE(section.Finished());
        std::vector<std::uint8_t> body(150000);
        ASSERT_EQ(section.Read(body.data(), 100000), QV_OK);
        EXPECT_EQ(body[99999], static_cast<std::uint8_t>(100003));
        EXPECT_EQ(section.GetPos(), 100004u);
        // Partly from what was read ahead, partly from the stream.
        ASSERT_EQ(section.Read(body.data(), 60000), QV_OK);
        EXPECT_EQ(body[0], static_cast<std::uint8_t>(100004));
        EXPECT_EQ(body[59999], static_cast<std::uint8_t>(160003));
        EXPECT_EQ(section.GetPos(), 160004u);
        // The reads ended at 160004, beyond the required 150004. Finished asks for at least the
        // required bytes, not for an exact match.
        EXPECT_TRUE(section.Finished());
        EXPECT_FALSE(section.ErrorStatus());
    }
}

TEST(SectionStream, ARequirementPastTheStreamFails) {
    for (const bool knownLength : {true, false}) {
        SCOPED_TRACE(knownLength ? "known length" : "no length");
        ByteInStream source(Counting(1000), knownLength);
        CSectionStream section(source);
        EXPECT_TRUE(section.Require(1000));
        EXPECT_FALSE(section.Require(1001));
        EXPECT_FALSE(section.Finished());
        // Starts as a nonzero value so that the zero below shows that a failed read clears the
        // caller's buffer. Byte 0 does exist in the source; the read fails because of the failed
        // requirement.
        std::uint8_t byte = 0xAA;
        EXPECT_NE(section.Read(&byte, 1), QV_OK);
        EXPECT_EQ(byte, 0);
        EXPECT_TRUE(section.ErrorStatus());
    }
    // Counts past what any stream holds.
    ByteInStream source(Counting(16), false);
    CSectionStream section(source);
    EXPECT_FALSE(section.Require(UINT64_MAX));
}

TEST(SectionStream, ASectionThatReadsLessThanItRequiredIsNotFinished) {
    for (const bool knownLength : {true, false}) {
        ByteInStream source(Counting(100), knownLength);
        CSectionStream section(source);
        ASSERT_TRUE(section.Require(40));
        std::uint8_t bytes[40];
        ASSERT_EQ(section.Read(bytes, 39), QV_OK);
        EXPECT_FALSE(section.Finished()) << knownLength;
        ASSERT_EQ(section.Read(bytes, 1), QV_OK);
        EXPECT_TRUE(section.Finished()) << knownLength;
    }
}

// Strings read from what was read ahead keep the stream's string form.
TEST(SectionStream, StringsReadAheadKeepTheirForm) {
    std::vector<std::uint8_t> bytes{5, 0, 'h', 'e', 'l', 'l', 'o', 2, 0, 'o', 'k'};
    ByteInStream source(bytes, false);
    CSectionStream section(source);
    ASSERT_TRUE(section.Require(bytes.size()));
    // Room for three characters and the terminator, so "hello" is cut to "hel". The unread "lo"
    // must still be skipped, or the next string would take its two length bytes from the wrong
    // place.
    char text[4];
    ASSERT_EQ(section.ReadString(text, sizeof text), QV_OK);
    EXPECT_STREQ(text, "hel");
    ASSERT_EQ(section.ReadString(text, sizeof text), QV_OK);
    EXPECT_STREQ(text, "ok");
    EXPECT_TRUE(section.Finished());
    EXPECT_TRUE(source.AtEnd());
}

}  // namespace
