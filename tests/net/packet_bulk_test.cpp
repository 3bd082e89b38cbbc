// Word runs of the bit streams: data at every bit shift and every place
// relative to a chunk edge, the reader's buffered bits across copies, seeks
// and window ends, and flushed words completed by runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "packet_test_util.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::uint32_t bits) {
    std::vector<std::uint8_t> bytes((bits + 7) / 8);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    // Clears the unused high bits of the last byte so that it can be compared with bytes read
    // back. For 37 bits there are 5 bytes and the last keeps 5 bits, mask 0x1F. Zero bits skip
    // this line, as back() on an empty vector is undefined.
    if (bits % 8) bytes.back() &= static_cast<std::uint8_t>((1u << (bits % 8)) - 1);
    return bytes;
}

// Lead words put the data just before, on or after the first chunk edge;
// the sizes run through the word-at-a-time path, the vector loop and its
// tail, and runs that end exactly on a chunk's last slot.
constexpr std::uint32_t kLeadWords[] = {0, 57, 61};
constexpr std::uint32_t kDataWords[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 61, 62, 63, 125};

// Each case writes lead words, a shift of 0 to 31 bits, the data and a 5-bit marker to both the
// writer and a plain bit model. The stored words are compared with the model first and only then
// read back, so a reader error cannot cancel out a writer error.
TEST(PacketBulk, DataRunsAtEveryShiftAndChunkPlace) {
    // The fixed seed makes a failing case repeat with the same bytes.
    std::mt19937_64 rng(21);
    for (std::uint32_t lead : kLeadWords) {
        for (std::uint32_t shift = 0; shift < 32; ++shift) {
            for (std::uint32_t words : kDataWords) {
                for (std::uint32_t extra : {0u, 5u}) {
                    SCOPED_TRACE(::testing::Message() << "lead " << lead << " shift " << shift << " words " << words
                                                      << " extra " << extra);
                    // The 5 extra bits make the run end inside a byte: one word plus 5 is 37 bits.
                    const std::uint32_t bits = words * 32 + extra;
                    const std::vector<std::uint8_t> data = RandomBytes(rng, bits);
                    CPacketWriter w;
                    BitModel model;
                    for (std::uint32_t i = 0; i < lead; ++i) {
                        // Adding i makes each lead word different, so a lost or swapped word shows
                        // up.
                        w.WriteBits(0xA5A50000u + i, 32);
                        model.Push(0xA5A50000u + i, 32);
                    }
                    // The value is wider than most shifts, so the writer has to cut it: at shift 3
                    // only 010 may be stored. Shift 0 stores nothing.
                    w.WriteBits(0x2AAAAAAAu, shift);
                    model.Push(0x2AAAAAAAu, shift);
                    w.WriteData(data.data(), bits);
                    model.PushBytes(data, bits);
                    w.WriteBits(0x1D, 5);
                    model.Push(0x1D, 5);

                    CPacketReader r;
                    r.FromWriter(w);
                    ASSERT_EQ(StoredWords(r.GetData()), model.Words());
                    ASSERT_TRUE(ChainIsWellFormed(r.GetData()));

                    r.SetPosition(lead * 32 + shift);
                    // The extra last byte is a guard that must still hold 0xCD afterwards. The
                    // same fill in the data bytes shows whether the reader writes the whole final
                    // byte, including its unused bits.
                    std::vector<std::uint8_t> got(data.size() + 1, 0xCD);
                    r.ReadData(got.data(), bits);
                    ASSERT_EQ(std::vector<std::uint8_t>(got.begin(), got.end() - 1), data);
                    ASSERT_EQ(got.back(), 0xCD);
                    // The marker comes out right only if the run moved both writer and reader by
                    // exactly its length.
                    ASSERT_EQ(r.ReadBits(5), 0x1Du);
                    ASSERT_TRUE(r.IsAtEnd());
                }
            }
        }
    }
}

// The same bits read through windows that start at every bit of a word, so
// the reader shifts its runs by every amount whatever the writer did.
TEST(PacketBulk, WindowsReadRunsAtEveryStartBit) {
    std::mt19937_64 rng(22);
    BitModel model;
    CPacketWriter w;
    // Makes 25600 bits. The furthest window ends at 3931 + 130 * 32 + 11 = 8102, so none is cut
    // short by the packet's end.
    for (int i = 0; i < 400; ++i) {
        const std::uint64_t v = rng();
        w.WriteBits64(v, 64);
        model.Push(v, 64);
    }
    CPacketReader whole;
    whole.FromWriter(w);
    for (std::uint32_t base : {0u, 1900u, 3900u}) {
        for (std::uint32_t start = base; start < base + 32; ++start) {
            for (std::uint32_t words : {3u, 9u, 63u, 130u}) {
                SCOPED_TRACE(::testing::Message() << "start " << start << " words " << words);
                CPacketReader window;
                window.InitSubRange(whole, start, words * 32 + 11);
                // The 11 odd bits need two bytes after the whole words.
                std::vector<std::uint8_t> got(words * 4 + 2, 0);
                window.ReadData(got.data(), words * 32 + 11);
                BitModel expected;
                expected.PushRange(model, start, words * 32 + 11);
                const std::vector<std::uint32_t> want = expected.Words();
                // Zero-filled because got ends two bytes into the last word; the remaining bytes
                // must match the model's zero padding.
                std::vector<std::uint32_t> have(want.size(), 0);
                std::memcpy(have.data(), got.data(), got.size());
                ASSERT_EQ(have, want);
                ASSERT_TRUE(window.IsAtEnd());
            }
        }
    }
}

// A window that ends inside a word must not show the packet's later bits,
// whichever read reaches the end.
TEST(PacketReaderBuffer, WindowEndingInsideAWordShowsNothingBeyond) {
    CPacketWriter w;
    // All ones, so a bit leaking in from beyond the window cannot pass for padding.
    for (int i = 0; i < 200; ++i) w.WriteBits(0xFFFFFFFF, 32);
    CPacketReader whole;
    whole.FromWriter(w);
    for (std::uint32_t start : {0u, 7u, 1980u}) {
        for (std::uint32_t length : {1u, 20u, 45u, 70u, 1990u}) {
            SCOPED_TRACE(::testing::Message() << "start " << start << " length " << length);
            CPacketReader window;
            window.InitSubRange(whole, start, length);
            // The bits left after the last whole word of the window: length 45 gives 13, so the
            // seek goes to 32 and the read must return 0x1FFF. None of the lengths is a multiple
            // of 32, so head is at least 1.
            const std::uint32_t head = length % 32;
            window.SetPosition(length - head);
            EXPECT_EQ(window.ReadBits(32), (std::uint64_t{1} << head) - 1);
            EXPECT_EQ(window.GetPosition(), length);
            // At the end a read gives zero, not the ones that follow in the packet.
            EXPECT_EQ(window.ReadBits(32), 0u);

            window.SetPosition(length - head);
            unsigned char bytes[8];
            std::memset(bytes, 0xCD, sizeof(bytes));
            // Asks for more than remains. All eight bytes must be written, with zeros after the
            // head bits, or the 0xCD fill would show in value.
            window.ReadData(bytes, 64);
            std::uint64_t value;
            std::memcpy(&value, bytes, 8);
            EXPECT_EQ(value, (std::uint64_t{1} << head) - 1);
            EXPECT_TRUE(window.IsAtEnd());

            window.SetPosition(length - head);
            char text[64];
            // The window holds no terminator, so its end closes the string, and a partial last
            // character counts: 13 bits make 2 characters, 20 make 3.
            EXPECT_EQ(window.ReadString(text, sizeof(text)), (head + 7) / 8);
            EXPECT_TRUE(window.IsAtEnd());
        }
    }
}

// Bits already taken ahead into a reader's buffer go along with copies and
// are dropped by seeks.
TEST(PacketReaderBuffer, CopiesAndSeeksAgreeWithAFreshReader) {
    CPacketWriter w;
    BitModel model;
    std::mt19937_64 rng(23);
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t v = rng();
        // The width, 1 to 32, comes from the low five bits of v and the value from bit 8 upwards,
        // so the two do not overlap. The value often has more bits than the width, which both
        // sides must cut.
        const auto n = static_cast<std::uint32_t>(1 + v % 32);
        w.WriteBits(static_cast<std::uint32_t>(v >> 8), n);
        model.Push(v >> 8, n);
    }
    CPacketReader r;
    r.FromWriter(w);
    // Starts lie around word edges, 1984 being 62 * 32. The last one leaves 40 bits for the 82
    // read in the first five reads, so missing bits must come back as zeros, as in the model.
    for (std::uint32_t at : {0u, 3u, 31u, 32u, 33u, 1983u, 1984u, 1985u, model.Size() - 40}) {
        SCOPED_TRACE(::testing::Message() << "at " << at);
        r.SetPosition(at);
        // Loads the buffer before the copies are made, so they have to carry a partly used word.
        EXPECT_EQ(r.ReadBits(5), model.Get(at, 5));
        CPacketReader copy(r);
        CPacketReader assigned;
        assigned = r;
        for (std::uint32_t n : {27u, 32u, 1u, 17u}) {
            // Taken before any of the three reads; they advance in step, so one position serves
            // them all.
            const std::uint64_t want = model.Get(copy.GetPosition(), n);
            EXPECT_EQ(copy.ReadBits(n), want);
            EXPECT_EQ(assigned.ReadBits(n), want);
            EXPECT_EQ(r.ReadBits(n), want);
        }
        EXPECT_EQ(copy.GetPosition(), r.GetPosition());
        // Reloading must leave the position alone: the next read has to start where copy stands.
        r.LoadCurrentWord();
        EXPECT_EQ(r.ReadBits(32), model.Get(copy.GetPosition(), 32));
        // Seeks back into bits already consumed, so a buffer left over from the old position would
        // give wrong data.
        r.SetPosition(at + 1);
        EXPECT_EQ(r.ReadBits64(64), model.Get(at + 1, 64));
    }
}

TEST(PacketReaderBuffer, SkipsLandOnTheRightBitAcrossChunks) {
    CPacketWriter w;
    BitModel model;
    for (std::uint32_t i = 0; i < 600; ++i) {
        // The multiplier is odd, so the 600 products stay distinct after wrapping at 32 bits and a
        // landing on the wrong word is noticed.
        w.WriteBits(i * 2654435761u, 32);
        model.Push(i * 2654435761u, 32);
    }
    CPacketReader r;
    r.FromWriter(w);
    for (std::uint32_t from : {0u, 9u, 1970u}) {
        for (std::uint32_t skip : {3u, 40u, 64u, 2000u, 4001u, 20000u}) {
            SCOPED_TRACE(::testing::Message() << "from " << from << " skip " << skip);
            r.SetPosition(from);
            r.ReadBits(1);  // leaves bits in the buffer
            // A null destination skips the bits without storing them.
            r.ReadData(nullptr, skip);
            // A skip stops at the end of the packet, 600 * 32 = 19200 bits: from 9 a skip of 2000
            // lands on 2010, while one of 20000 lands on 19200.
            const std::uint32_t at = from + 1 + skip < model.Size() ? from + 1 + skip : model.Size();
            EXPECT_EQ(r.GetPosition(), at);
            EXPECT_EQ(r.ReadBits(32), model.Get(at, 32));
        }
    }
}

// Strings that cross the first chunk edge at every byte shift, read into
// buffers with and without room.
TEST(PacketReaderBuffer, StringsAcrossAChunkEdge) {
    // Steps of 3 still reach each shift within a byte: 0, 3, 6, then 9, 12, 15, 18 and 21 give 1,
    // 4, 7, 2 and 5.
    for (std::uint32_t shift = 0; shift < 32; shift += 3) {
        for (std::uint32_t length : {3u, 8u, 15u, 250u}) {
            SCOPED_TRACE(::testing::Message() << "shift " << shift << " length " << length);
            std::string text;
            for (std::uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
            // The text is plain capital letters, so widening each char gives the same string in
            // 16-bit units.
            std::u16string wide(text.begin(), text.end());
            CPacketWriter w;
            for (int i = 0; i < 59; ++i) w.WriteBits(0xFFFFFFFF, 32);
            w.WriteBits(0x7FFFFFFF, shift);
            w.WriteString(text.c_str());
            w.WriteWString(wide.c_str());
            w.WriteBits(0x2B, 6);
            CPacketReader r;
            r.FromWriter(w);
            r.SetPosition(59 * 32 + shift);
            std::vector<char> all(length + 1);
            EXPECT_EQ(r.ReadString(all.data(), length + 1), length);
            EXPECT_EQ(std::string(all.data()), text);
            // Room for four characters and the terminator: length 3 fits whole, the others are
            // cut.
            char shortBuffer[5];
            std::vector<char16_t> wideAll(length + 1);
            // Copied between the two strings; the seek below then has to discard whatever this
            // reader had buffered.
            CPacketReader again(r);
            EXPECT_EQ(r.ReadWString(wideAll.data(), length + 1), length);
            EXPECT_EQ(std::u16string(wideAll.data()), wide);
            EXPECT_EQ(r.ReadBits(6), 0x2Bu);
            again.SetPosition(59 * 32 + shift);
            // Returns the full length although the buffer is short, and consumes the whole string;
            // otherwise the wide string after it would be read from the wrong bit.
            EXPECT_EQ(again.ReadString(shortBuffer, sizeof(shortBuffer)), length);
            EXPECT_EQ(std::string(shortBuffer), text.substr(0, 4));
            // With no buffer at all the string is still counted and passed over.
            EXPECT_EQ(again.ReadWString(nullptr, 0), length);
            EXPECT_EQ(again.ReadBits(6), 0x2Bu);
        }
    }
}

// A flushed partial word completed by data runs, fields and strings gives
// the same words as a writer that never flushed.
TEST(PacketWriterFlush, RunsAfterAFlushCompleteTheFlushedWord) {
    std::mt19937_64 rng(24);
    // Each lead ends inside a word, so the first Flush meets a partial one; the last gives 61 full
    // words and 7 bits.
    for (std::uint32_t lead : {1u, 13u, 31u, 61u * 32 + 7}) {
        SCOPED_TRACE(::testing::Message() << "lead " << lead);
        CPacketWriter plain, flushed;
        for (std::uint32_t left = lead; left;) {
            const std::uint32_t n = left < 32 ? left : 32;
            const auto v = static_cast<std::uint32_t>(rng());
            plain.WriteBits(v, n);
            flushed.WriteBits(v, n);
            left -= n;
        }
        flushed.Flush();
        // The 3 odd bits shift where later writes begin: after a lead of 13 the first string
        // starts at bit 16 of a word.
        for (std::uint32_t words : {2u, 9u, 70u}) {
            const std::vector<std::uint8_t> data = RandomBytes(rng, words * 32 + 3);
            plain.WriteData(data.data(), words * 32 + 3);
            flushed.WriteData(data.data(), words * 32 + 3);
            // Flushing after the data and again after the string makes each following write
            // continue a word that has already been stored.
            flushed.Flush();
            plain.WriteString("flushed");
            flushed.WriteString("flushed");
            flushed.Flush();
            // A flush stores a partial word but must not count its padding as written bits.
            ASSERT_EQ(flushed.GetBitCount(), plain.GetBitCount());
        }
        CPacketReader a, b;
        a.FromWriter(plain);
        b.FromWriter(flushed);
        // Equal words and equal length together show that no flush left a gap or a second copy of
        // a word.
        EXPECT_EQ(StoredWords(b.GetData()), StoredWords(a.GetData()));
        EXPECT_EQ(b.GetLength(), a.GetLength());
        EXPECT_TRUE(ChainIsWellFormed(b.GetData()));
    }
}

}  // namespace
