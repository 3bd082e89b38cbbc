/*
 * Pins down the memory streams and the string form that streams share: a 16-bit count, low byte
 * first, followed by that many bytes without a terminator. Most tests build a small block, run one
 * stream over it and compare position, result code and error flag after each step. The two
 * directions differ in how they fail: a failed read sets a lasting error flag and zeroes the
 * target, while a write that does not fit leaves both flag and buffer alone. Streams made without
 * a copy use the caller's block, which therefore has to outlive them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/streams/streams.h"
#include "files_test_util.h"
#include "support/little_endian.h"

namespace {

// A 16-bit-length string record: count, then the bytes.
std::vector<std::uint8_t> StringRecord(const std::string& text) {
    // "hi" becomes 2, 0, 'h', 'i'.
    std::vector<std::uint8_t> bytes;
    le_Append(bytes, text.size(), 2);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Whatever the buffer size, the stream must end up behind the whole record, or the next field
// would be read from the middle of the text. A buffer of size n keeps at most n - 1 characters,
// since one byte goes to the terminator.
TEST(StringForm, ReadStringKeepsWhatFitsAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::string expected;  // buffer contents after the read
        bool untouched;        // size 0: the buffer is left as it was
    };
    const Case cases[] = {
        {"size 0 skips the whole string", 0, "", true},
        {"size 1 keeps nothing", 1, "", false},
        {"size 4 keeps 3 bytes", 4, "abc", false},
        {"size 10 keeps 9 bytes", 10, "abcdefghi", false},
        {"size 11 keeps all", 11, "abcdefghij", false},
        {"a larger buffer keeps all", 64, "abcdefghij", false},
    };
    std::vector<std::uint8_t> bytes = StringRecord("abcdefghij");
    // A marker that is read after each string: getting 0x7E shows that exactly the record was
    // consumed.
    bytes.push_back(0x7E);  // the byte after the record
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IInStream* stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
        ASSERT_NE(stream, nullptr);
        char buffer[64];
        // Filling with '#' makes an untouched buffer distinguishable from one that was given an
        // empty string.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(stream->ReadString(buffer, c.size), QV_OK);
        // 2 bytes of count plus 10 characters, the same in each case, even when nothing is kept.
        EXPECT_EQ(stream->GetPos(), 12u);
        if (c.untouched) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            EXPECT_EQ(std::string(buffer), c.expected);
        }
        std::uint8_t next = 0;
        EXPECT_EQ(stream->Read(&next, 1), QV_OK);
        EXPECT_EQ(next, 0x7E);
        stream->Release();
    }
}

TEST(StringForm, ReadStringOfATruncatedRecordFails) {
    // The count says 10, only 4 bytes follow.
    std::vector<std::uint8_t> bytes = StringRecord("abcdefghij");
    // Keeps the 2-byte count and "abcd".
    bytes.resize(6);
    IInStream* stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    char buffer[32];
    EXPECT_EQ(stream->ReadString(buffer, sizeof(buffer)), QV_ERROR);
    EXPECT_TRUE(stream->ErrorStatus());
    // A failed ReadString leaves an empty string, not the four characters that were there, so a
    // caller that ignores the result still holds terminated text.
    EXPECT_EQ(buffer[0], '\0');
    stream->Release();

    // Not even the count.
    const std::uint8_t one = 5;
    stream = CreateMemInStream(&one, 1, false);
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(stream->ReadString(buffer, sizeof(buffer)), QV_ERROR);
    EXPECT_EQ(buffer[0], '\0');
    stream->Release();
}

// A null text is written like an empty one, as a bare count of 0, so a reader cannot tell the two
// apart.
TEST(StringForm, WriteStringWritesCountAndBytes) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {nullptr, {0, 0}},
        {"", {0, 0}},
        {"hi", {2, 0, 'h', 'i'}},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[16] = {};
        IOutStream* out = CreateMemOutStream(buffer, sizeof(buffer));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->WriteString(c.text), QV_OK);
        EXPECT_EQ(out->GetPos(), c.expected.size());
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + c.expected.size()), c.expected);
        out->Release();
    }
}

TEST(StringForm, WriteStringRefusesTextsItsCountCannotHold) {
    // Large enough for 2 + 65536 bytes, so the refusal below comes from the count's limit and not
    // from lack of room.
    std::vector<std::uint8_t> buffer(70000);
    IOutStream* out = CreateMemOutStream(buffer.data(), buffer.size());
    const std::string longest(65535, 'x');
    EXPECT_EQ(out->WriteString(longest.c_str()), QV_OK);
    EXPECT_EQ(out->GetPos(), 65537u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xFF);
    // One byte more would need a count of 65,536: nothing is written.
    ASSERT_EQ(out->SeekTo(0), QV_OK);
    const std::string tooLong(65536, 'y');
    EXPECT_EQ(out->WriteString(tooLong.c_str()), QV_ERROR);
    EXPECT_EQ(out->GetPos(), 0u);
    // Still the low count byte of the first string; a count cut to 16 bits would have put 0 here.
    EXPECT_EQ(buffer[0], 0xFF);
    out->Release();
}

TEST(StringForm, RoundTripThroughMemory) {
    std::uint8_t buffer[64];
    IOutStream* out = CreateMemOutStream(buffer, sizeof(buffer));
    ASSERT_EQ(out->WriteString("first"), QV_OK);
    ASSERT_EQ(out->WriteString(nullptr), QV_OK);
    ASSERT_EQ(out->WriteString("third"), QV_OK);
    // 7 + 2 + 7 = 16 bytes. The position has to be taken before the stream is released.
    const auto written = static_cast<std::uint32_t>(out->GetPos());
    out->Release();
    IInStream* in = CreateMemInStream(buffer, written, true);
    char text[16];
    for (const char* expected : {"first", "", "third"}) {
        ASSERT_EQ(in->ReadString(text, sizeof(text)), QV_OK);
        EXPECT_STREQ(text, expected);
    }
    // Three reads end exactly at the last byte, so no record took more or less than it wrote.
    EXPECT_EQ(in->GetPos(), in->GetLen());
    in->Release();
}

// The error flag outlives a successful seek: once a read has failed, even a read of 0 bytes fails.
TEST(MemInStream, ReadsAtTheEndAndStaysFailed) {
    const std::vector<std::uint8_t> data = files_test::Pattern(10);
    IInStream* stream = CreateMemInStream(data.data(), 10, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->CanSeek());
    EXPECT_EQ(stream->GetLen(), 10u);
    EXPECT_EQ(stream->GetFileTime(), 0u);
    std::uint8_t buffer[10];
    ASSERT_EQ(stream->Read(buffer, 10), QV_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 10), data);
    // At the end: 0 bytes succeed, 1 byte fails and zero-fills.
    EXPECT_EQ(stream->Read(buffer, 0), QV_OK);
    buffer[0] = 0xAA;
    EXPECT_EQ(stream->Read(buffer, 1), QV_ERROR);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(stream->ErrorStatus());
    // The flag fails every later read, even one the data would serve.
    ASSERT_EQ(stream->SeekTo(0), QV_OK);
    std::memset(buffer, 0xAA, sizeof(buffer));
    EXPECT_EQ(stream->Read(buffer, 4), QV_ERROR);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 0);
    // Only the 4 bytes that were asked for are zeroed; the rest of the caller's buffer is left
    // alone.
    EXPECT_EQ(buffer[4], 0xAA);
    EXPECT_EQ(stream->Read(buffer, 0), QV_ERROR);
    stream->Release();
}

TEST(MemInStream, SeeksUpToItsLength) {
    const std::vector<std::uint8_t> data = files_test::Pattern(10);
    IInStream* stream = CreateMemInStream(data.data(), 10, false);
    // The end itself is a valid position, since a read of 0 bytes there succeeds; one past it is
    // refused.
    EXPECT_EQ(stream->SeekTo(stream->GetLen()), QV_OK);
    EXPECT_FALSE(stream->ErrorStatus());
    EXPECT_EQ(stream->SeekTo(3), QV_OK);
    std::uint8_t byte = 0;
    ASSERT_EQ(stream->Read(&byte, 1), QV_OK);
    EXPECT_EQ(byte, data[3]);
    EXPECT_EQ(stream->SeekTo(stream->GetLen() + 1), QV_ERROR);
    EXPECT_TRUE(stream->ErrorStatus());
    // The refused seek leaves the position where the read of byte 3 put it, although it does set
    // the error flag. File streams differ: they accept such a seek and fail at the next read.
    EXPECT_EQ(stream->GetPos(), 4u);
    stream->Release();
}

TEST(MemInStream, CopyOwnsItsData) {
    std::vector<std::uint8_t> data = files_test::Pattern(32);
    const std::vector<std::uint8_t> original = data;
    IInStream* copied = CreateMemInStream(data.data(), 32, true);
    IInStream* inPlace = CreateMemInStream(data.data(), 32, false);
    // Overwriting the source after both streams exist separates them: the copy still yields the
    // pattern, while the in-place stream yields the zeros.
    std::fill(data.begin(), data.end(), 0);
    std::vector<std::uint8_t> out(32);
    ASSERT_EQ(copied->Read(out.data(), 32), QV_OK);
    EXPECT_EQ(out, original);
    ASSERT_EQ(inPlace->Read(out.data(), 32), QV_OK);
    EXPECT_EQ(out, data);
    copied->Release();
    inPlace->Release();
}

// A null block is accepted only with size 0, which gives a valid, empty stream.
TEST(MemInStream, RefusesANullBlockWithASize) {
    EXPECT_EQ(CreateMemInStream(nullptr, 4, false), nullptr);
    EXPECT_EQ(CreateMemInStream(nullptr, 4, true), nullptr);
    IInStream* empty = CreateMemInStream(nullptr, 0, true);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLen(), 0u);
    empty->Release();
}

// Running out of room is reported by the result code alone, so a caller that checks only
// ErrorStatus at the end would miss it.
TEST(MemOutStream, FailsWhenFullWithoutTheErrorFlag) {
    std::uint8_t buffer[8] = {};
    IOutStream* out = CreateMemOutStream(buffer, sizeof(buffer));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->CanSeek());
    const std::uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(out->Write(bytes, 8), QV_OK);
    EXPECT_EQ(out->Write(bytes + 8, 1), QV_ERROR);
    EXPECT_FALSE(out->ErrorStatus());
    EXPECT_EQ(out->GetPos(), 8u);
    // A string that does not fit writes nothing, not even its count.
    ASSERT_EQ(out->SeekTo(6), QV_OK);
    EXPECT_EQ(out->WriteString("x"), QV_ERROR);
    EXPECT_EQ(buffer[6], 7);
    // The buffer holds 8 bytes, so 9 lies beyond its end.
    EXPECT_EQ(out->SeekTo(9), QV_ERROR);
    out->Release();
}

TEST(MemOutStream, NeedsABuffer) { EXPECT_EQ(CreateMemOutStream(nullptr, 8), nullptr); }

}  // namespace
