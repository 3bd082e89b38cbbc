// Boundaries of the bit writer and reader: word and chunk edges, the
// pending word, reads past the end, strings into short buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "packet_test_util.h"

namespace {

// Hands the written bits over to a reader. FromWriter leaves the writer empty, which is why w is
// taken by non-const reference; checks on the writer's own count or data have to come before this
// call.
CPacketReader ReaderOf(CPacketWriter& w) {
    CPacketReader r;
    r.FromWriter(w);
    return r;
}

TEST(PacketWriter, FiveBitsThenThirtyShareTheFirstWord) {
    CPacketWriter w;
    w.WriteBits(0b10110, 5);
    // The low 27 bits fill the first word above the five already there, and the top 3 spill into
    // the second: 0x2ABCDEF1 >> 27 is 5. Bits go in from the low end of a word upwards, so the
    // first field sits in bits 0-4.
    w.WriteBits(0x2ABCDEF1, 30);
    CPacketReader r = ReaderOf(w);
    ASSERT_EQ(r.GetLength(), 35u);
    const std::vector<std::uint32_t> words = StoredWords(r.GetData());
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0] & 0x1F, 0b10110u);
    EXPECT_EQ(words[0] >> 5, 0x2ABCDEF1u & 0x07FFFFFF);
    EXPECT_EQ(words[1], 0x2ABCDEF1u >> 27);
    EXPECT_EQ(r.ReadBits(5), 0b10110u);
    EXPECT_EQ(r.ReadBits(30), 0x2ABCDEF1u);
    EXPECT_TRUE(r.IsAtEnd());
}

TEST(PacketWriter, ExactlyThirtyTwoBitsMakeOneWordAndNothingPending) {
    CPacketWriter w;
    w.WriteBits(0xDEADBEEF, 32);
    // A word that fills up goes to storage at once, so the data exists with 32 bits although Flush
    // was not called.
    EXPECT_EQ(w.GetPendingCount(), 0u);
    ASSERT_NE(w.GetData(), nullptr);
    EXPECT_EQ(w.GetData()->GetLength(), 32u);
    // The full word must leave no trace in the next one.
    w.WriteBits(0b101, 3);
    CPacketReader r = ReaderOf(w);
    EXPECT_EQ(StoredWords(r.GetData()), (std::vector<std::uint32_t>{0xDEADBEEF, 0b101}));
    EXPECT_EQ(r.GetLength(), 35u);
}

TEST(PacketWriter, SixtySecondWordLinksTheSecondChunkAtOnce) {
    CPacketWriter w;
    // A chunk holds 62 words. After 61 there is still one chunk; the 62nd word fills it and links
    // an empty successor in the same call, whose firstWordIndex is 62, not 61.
    for (std::uint32_t i = 0; i < 61; ++i) w.WriteBits(i, 32);
    ASSERT_EQ(w.GetData()->GetChunkCount(), 1u);
    w.WriteBits(61, 32);
    const CPacketData* data = w.GetData();
    ASSERT_EQ(data->GetChunkCount(), 2u);
    const CPacketChunk* second = data->GetHead()->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(data->GetHead()->used, 62u);
    EXPECT_EQ(second->used, 0u);
    EXPECT_EQ(second->firstWordIndex, 62u);
    w.WriteBits(0xABCD, 32);
    ASSERT_EQ(w.GetData()->GetHead()->next, second);
    EXPECT_EQ(second->used, 1u);
    EXPECT_EQ(second->words[0], 0xABCDu);
    CPacketReader r = ReaderOf(w);
    for (std::uint32_t i = 0; i < 62; ++i) ASSERT_EQ(r.ReadBits(32), i);
    EXPECT_EQ(r.ReadBits(32), 0xABCDu);
}

TEST(PacketWriter, FlushedBitsAreCompletedWhenWritingGoesOn) {
    CPacketWriter plain, flushed;
    for (std::uint32_t i = 0; i < 70; ++i) {
        plain.WriteBits(i * 2654435761u, 13);
        flushed.WriteBits(i * 2654435761u, 13);
        flushed.Flush();
        // The second flush has nothing new to store and must change nothing. The next write then
        // has to complete the partly filled word: after 70 rounds both packets hold 910 bits in 29
        // words, not one word per flush.
        flushed.Flush();
        ASSERT_EQ(flushed.GetBitCount(), plain.GetBitCount());
    }
    CPacketReader a = ReaderOf(plain), b = ReaderOf(flushed);
    EXPECT_EQ(StoredWords(b.GetData()), StoredWords(a.GetData()));
    EXPECT_EQ(b.GetLength(), a.GetLength());
    EXPECT_TRUE(ChainIsWellFormed(b.GetData()));
}

TEST(PacketWriter, WidthsAboveTheLimitCountAsTheLimit) {
    CPacketWriter w;
    w.WriteBits(0xFFFFFFFF, 40);
    w.WriteBits64(~0ull, 99);
    w.WriteBits(1, 1);
    EXPECT_EQ(w.GetBitCount(), 32u + 64u + 1u);
    CPacketReader r = ReaderOf(w);
    EXPECT_EQ(r.ReadBits(40), 0xFFFFFFFFu);
    EXPECT_EQ(r.GetPosition(), 32u);
}

TEST(PacketWriter, EmptinessAndBitCount) {
    CPacketWriter w;
    EXPECT_TRUE(w.IsEmpty());
    w.WriteBits(0, 0);
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_EQ(w.GetData(), nullptr);
    w.WriteBits(0, 1);
    EXPECT_FALSE(w.IsEmpty());
    EXPECT_EQ(w.GetData(), nullptr);  // storage waits for a whole word or a flush
    w.Flush();
    ASSERT_NE(w.GetData(), nullptr);
    EXPECT_EQ(w.GetBitCount(), 1u);
    w.Reset();
    EXPECT_TRUE(w.IsEmpty());
}

TEST(PacketWriter, MovedWriterKeepsWriting) {
    CPacketWriter a;
    a.WriteBits(0x123, 12);
    a.WriteBits(0xFFFFFFFF, 32);
    // At this point 44 bits are written: one full word in storage and 12 bits pending. The move
    // must carry both, or the 3 bits written next would not land at bit 44.
    CPacketWriter b(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    b.WriteBits(0x5, 3);
    CPacketReader r = ReaderOf(b);
    EXPECT_EQ(r.ReadBits(12), 0x123u);
    EXPECT_EQ(r.ReadBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(r.ReadBits(3), 0x5u);
}

TEST(PacketWriter, NullStringsWriteOnlyTheTerminator) {
    CPacketWriter w;
    w.WriteString(nullptr);
    w.WriteWString(nullptr);
    EXPECT_EQ(w.GetBitCount(), 24u);
    CPacketReader r = ReaderOf(w);
    EXPECT_EQ(r.ReadBits(24), 0u);
}

TEST(PacketWriter, DataTakesTheRemainderFromTheFollowingBytesOnly) {
    // 12 bits: one byte and the low half of the next; the bytes after must not count.
    const unsigned char bytes[] = {0xA5, 0xF3, 0xFF, 0xFF};
    CPacketWriter w;
    w.WriteData(bytes, 12);
    w.WriteData(nullptr, 7);  // a missing buffer writes zeros, keeping the layout
    w.WriteBits(1, 1);
    CPacketReader r = ReaderOf(w);
    // Bits 0-11 hold 0x3A5, that is 0xA5 below the low half of 0xF3; the 7 zeros take bits 12-18,
    // and the closing 1 falls on bit 19.
    EXPECT_EQ(StoredWords(r.GetData()), (std::vector<std::uint32_t>{0x3A5u | (1u << 19)}));
}

TEST(PacketReader, FromAnEmptyWriterHasNoData) {
    CPacketWriter w;
    CPacketReader r = ReaderOf(w);
    EXPECT_EQ(r.GetLength(), 0u);
    EXPECT_EQ(r.GetData(), nullptr);
    EXPECT_EQ(r.ReadBits(32), 0u);
    EXPECT_EQ(r.CalcCRC(), 0u);
}

TEST(PacketReader, ShortReadAtTheEndGivesTheBitsLeft) {
    CPacketWriter w;
    w.WriteBits(0xFFFFFFFF, 32);
    w.WriteBits(0b101, 3);
    CPacketReader r = ReaderOf(w);
    r.ReadBits(32);
    EXPECT_EQ(r.ReadBits(8), 0b101u);
    EXPECT_EQ(r.GetPosition(), r.GetLength());
    EXPECT_EQ(r.ReadBits(8), 0u);
    EXPECT_EQ(r.GetPosition(), r.GetLength());
}

TEST(PacketReader, ReadsPastTheEndGiveZerosAndStayAtTheLength) {
    CPacketWriter w;
    for (int i = 0; i < 5; ++i) w.WriteBits(0xFFFFFFFF, 32);
    w.WriteBits(0x7F, 7);
    CPacketReader r = ReaderOf(w);
    r.SetPosition(150);
    EXPECT_EQ(r.ReadBits64(64), (1ull << 17) - 1);  // 17 bits were left
    EXPECT_EQ(r.ReadBits64(64), 0u);
    EXPECT_EQ(r.GetPosition(), 167u);

    r.SetPosition(100);
    unsigned char buffer[16];
    std::memset(buffer, 0xCD, sizeof(buffer));
    r.ReadData(buffer, 100);  // 67 bits are there
    // 64 bits give eight full bytes and the last 3 give 0x07. The 100 bits asked for cover 13
    // bytes, so bytes 9-12 are zeroed, while byte 13 lies outside the request and keeps its fill.
    const unsigned char expected[13] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(buffer, expected, 13), 0);
    EXPECT_EQ(buffer[13], 0xCD);
    EXPECT_TRUE(r.IsAtEnd());

    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(r.ReadString(text, 4), 0u);
    EXPECT_STREQ(text, "");
}

TEST(PacketReader, StringIntoAShortBufferKeepsWhatFitsAndConsumesTheRest) {
    for (std::uint32_t lead : {0u, 3u, 29u}) {
        CPacketWriter w;
        w.WriteBits(0, lead);
        w.WriteString("abcdef");
        w.WriteBits(0x5A, 8);
        CPacketReader r = ReaderOf(w);
        r.ReadBits(lead);
        char buffer[4];
        // The return value is the full length 6, not the 3 characters that fit, so a caller can
        // detect the cut. The position moves over all seven units, 56 bits, and the next field
        // reads correctly.
        EXPECT_EQ(r.ReadString(buffer, 4), 6u);
        EXPECT_STREQ(buffer, "abc");
        EXPECT_EQ(r.GetPosition(), lead + 56);
        EXPECT_EQ(r.ReadBits(8), 0x5Au);
    }
}

TEST(PacketReader, StringsWithoutRoomAreSkippedAndMeasured) {
    CPacketWriter w;
    w.WriteString("hello, world");
    w.WriteWString(u"\u00e9t\u00e9 long enough to span words");
    w.WriteBits(0x3, 2);
    CPacketReader r = ReaderOf(w);
    char one[1] = {'x'};
    EXPECT_EQ(r.ReadString(one, 1), 12u);
    EXPECT_EQ(one[0], '\0');
    // Without a buffer the size of 50 has no effect: the string is measured and skipped,
    // terminator included, so the two bits after it are next.
    EXPECT_EQ(r.ReadWString(nullptr, 50), 29u);
    EXPECT_EQ(r.ReadBits(2), 0x3u);
}

TEST(PacketReader, UnitsWithZeroBytesAreNotTerminators) {
    // Units that hold a zero byte, or only high bits, must not end a string.
    const char16_t wide[] = {0x0100, 0xFF00, 0x8000, 0x0001, 0x00FF, 0x7F80, 0};
    // 0x80 and 0x01 next to each other are awkward for tests that look for a zero byte in a whole
    // word at once, because borrows can pass between bytes.
    const char narrow[] = {'\x01', '\x80', '\xFF', '\x7F', '\x81', '\x01', '\x01', '\x01', '\x80', 0};
    for (std::uint32_t lead : {0u, 8u, 13u}) {
        CPacketWriter w;
        w.WriteBits(0x1FFF, lead);
        w.WriteWString(wide);
        w.WriteString(narrow);
        w.WriteBits(0xA, 4);
        CPacketReader r;
        r.FromWriter(w);
        r.ReadBits(lead);
        char16_t gotWide[8];
        char gotNarrow[16];
        EXPECT_EQ(r.ReadWString(gotWide, 8), 6u);
        EXPECT_EQ(std::u16string(gotWide), std::u16string(wide));
        EXPECT_EQ(r.ReadString(gotNarrow, 16), 9u);
        EXPECT_STREQ(gotNarrow, narrow);
        EXPECT_EQ(r.ReadBits(4), 0xAu);
    }
}

TEST(PacketReader, StringCutByTheEndOfTheRangeEnds) {
    CPacketWriter w;
    w.WriteData("abcdefgh", 64);  // no terminator
    CPacketReader whole = ReaderOf(w);
    CPacketReader window;
    // The window covers bits 8-51: five whole characters and 4 bits of 'g'. 0x67 cut to its low
    // half is 0x07, which counts as a sixth character because it is not zero; the end of the range
    // then ends the string.
    window.InitSubRange(whole, 8, 44);  // "bcdef" and the low half of the g
    char buffer[16];
    EXPECT_EQ(window.ReadString(buffer, sizeof(buffer)), 6u);
    EXPECT_STREQ(buffer, "bcdef\x07");
    EXPECT_TRUE(window.IsAtEnd());
}

TEST(PacketReader, NullDataBufferSkips) {
    CPacketWriter w;
    w.WriteBits(0xAAAA, 16);
    w.WriteBits(0x1234, 16);
    CPacketReader r = ReaderOf(w);
    r.ReadData(nullptr, 16);
    EXPECT_EQ(r.ReadBits(16), 0x1234u);
    r.SetPosition(0);
    r.ReadData(nullptr, 1000);
    EXPECT_TRUE(r.IsAtEnd());
}

TEST(PacketReader, PositionAndCursorSurviveCopiesAndMoves) {
    CPacketWriter w;
    for (std::uint32_t i = 0; i < 300; ++i) w.WriteBits(i, 9);
    CPacketReader r = ReaderOf(w);
    // Value 137 starts at bit 1233, in the middle of a word, so a copy must take over the position
    // together with its place in the chunk chain.
    r.SetPosition(9 * 137);
    CPacketReader copy(r);
    EXPECT_EQ(copy.ReadBits(9), 137u);
    CPacketReader moved(std::move(copy));
    EXPECT_EQ(moved.ReadBits(9), 138u);
    EXPECT_EQ(copy.GetData(), nullptr);
    CPacketReader assigned;
    assigned = r;
    const CPacketReader& alias = assigned;
    // Self-assignment has to keep both data and position; the read below still finds 137.
    assigned = alias;
    EXPECT_EQ(assigned.ReadBits(9), 137u);
    r.Reset();
    EXPECT_EQ(r.GetLength(), 0u);
    EXPECT_EQ(assigned.ReadBits(9), 138u);
}

}  // namespace
