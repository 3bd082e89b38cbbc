// Mixed field streams written with CPacketWriter must land bit for bit where
// the bit-order rule puts them, and read back as written.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "packet_test_util.h"

namespace {

enum class Kind { Bits, Bits64, Data, String, WString, Packet };

// One step of a stream, used twice: WriteField writes it and ReadField checks it. The members not
// needed by a kind keep their defaults. A Packet holds the shape of its source, not the bits,
// which SourceBits makes again from it.
struct Field {
    Kind kind = Kind::Bits;
    std::uint64_t value = 0;
    std::uint32_t bits = 0;          // Bits, Bits64, Data; the source length for Packet
    std::vector<std::uint8_t> bytes{};  // Data
    std::string text{};                 // String
    std::u16string wtext{};             // WString
    bool subRange = false;            // Packet: a window of the source instead of all of it
    std::uint32_t offset = 0;         // Packet window
    std::uint32_t count = 0;
    std::uint32_t position = 0;       // Packet: where the source reader stands (ignored by the copy)
};

Field Bits(std::uint64_t value, std::uint32_t n) { return {.kind = n > 32 ? Kind::Bits64 : Kind::Bits, .value = value, .bits = n}; }

Field Data(std::mt19937_64& rng, std::uint32_t n) {
    Field f{.kind = Kind::Data, .bits = n};
    f.bytes.resize((n + 7) / 8);
    for (auto& b : f.bytes) b = static_cast<std::uint8_t>(rng());
    // Clears the bits above n in the last byte, since ReadData returns zeros there: with n = 9
    // there are two bytes and the second keeps one bit. Without the mask the comparison in
    // ReadField would fail.
    if (n % 8) f.bytes.back() &= static_cast<std::uint8_t>((1u << (n % 8)) - 1);
    return f;
}

Field WholePacket(std::uint32_t n, std::uint32_t position) {
    return {.kind = Kind::Packet, .bits = n, .count = n, .position = position};
}

Field Window(std::uint32_t sourceBits, std::uint32_t offset, std::uint32_t count, std::uint32_t position) {
    return {.kind = Kind::Packet, .bits = sourceBits, .subRange = true, .offset = offset, .count = count, .position = position};
}

std::uint64_t RandomValue(std::mt19937_64& rng, std::uint32_t n) {
    const std::uint64_t v = rng();
    // Shifting a 64-bit value by 64 is undefined, so full width is handled apart. With n = 0 the
    // mask is 0 and so is the result.
    return n >= 64 ? v : v & ((std::uint64_t{1} << n) - 1);
}

// Every width 0-32, then 33, 63 and 64, with random values, all-ones and zero in turn.
std::vector<Field> EveryWidth(std::uint32_t lead, int rounds) {
    std::mt19937_64 rng(7);
    std::vector<Field> fields;
    if (lead) fields.push_back(Bits(0b10110, lead));
    for (int r = 0; r < rounds; ++r) {
        // Widths 0-32 add up to 528 bits and the three wide ones to 160, so a round is 688 bits,
        // 21 words and a half; the next round meets the widths at other alignments.
        for (std::uint32_t n = 0; n <= 32; ++n) {
            const std::uint64_t v = r % 3 == 0 ? rng() : r % 3 == 1 ? ~std::uint64_t{0} : 0;
            fields.push_back(Bits(v, n));  // high garbage above n must be dropped
        }
        for (std::uint32_t n : {33u, 63u, 64u}) fields.push_back(Bits(r % 3 == 1 ? ~std::uint64_t{0} : rng(), n));
    }
    return fields;
}

std::vector<Field> OddDataRuns() {
    std::mt19937_64 rng(11);
    std::vector<Field> fields;
    std::uint32_t shift = 0;
    // 1984 bits are exactly one chunk, 1985 go one bit beyond it, and 4001 are more than two
    // chunks whatever the alignment.
    for (std::uint32_t n : {1u, 3u, 7u, 8u, 9u, 15u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 1000u, 1984u, 1985u, 2047u, 4001u}) {
        fields.push_back(Bits(RandomValue(rng, shift), shift));  // walks the alignment through 0-6
        fields.push_back(Data(rng, n));
        shift = (shift + 3) % 7;
    }
    return fields;
}

std::vector<Field> Strings() {
    std::vector<Field> fields;
    std::uint32_t shift = 0;
    for (int len : {0, 1, 2, 3, 4, 5, 7, 8, 9, 300}) {
        std::string text;
        std::u16string wtext;
        for (int i = 0; i < len; ++i) {
            text.push_back(static_cast<char>('a' + i % 26));
            wtext.push_back(static_cast<char16_t>(0x3B1 + i % 40));  // non-ASCII units
        }
        fields.push_back(Bits(0x55, shift));
        fields.push_back({.kind = Kind::String, .text = text});
        fields.push_back({.kind = Kind::WString, .wtext = wtext});
        shift = (shift + 5) % 32;
    }
    return fields;
}

std::vector<Field> WholePackets() {
    std::vector<Field> fields;
    for (std::uint32_t lead : {0u, 7u, 32u}) {
        for (std::uint32_t n : {1u, 31u, 32u, 33u, 1984u, 1985u, 5000u}) {
            fields.push_back(Bits(0x2A, lead % 32 == 0 ? 0 : lead));
            // The source reader stands at n / 2. WritePacket copies the whole range regardless,
            // which a position of 0 could not show.
            fields.push_back(WholePacket(n, n / 2));
        }
        fields.push_back(Bits(0x7FFFFFFF, lead));
    }
    return fields;
}

std::vector<Field> Windows() {
    std::vector<Field> fields;
    std::uint32_t shift = 0;
    for (std::uint32_t offset : {0u, 1u, 5u, 31u, 32u, 33u, 100u, 1983u, 2000u}) {
        for (std::uint32_t count : {1u, 40u, 1984u, 3000u}) {
            fields.push_back(Bits(1, shift));
            fields.push_back(Window(6000, offset, count, count / 3));
            // 9 has no factor in common with 32, so the 36 windows pass through every lead from 0
            // to 31. The furthest one ends at 2000 + 3000 = 5000 of 6000 bits, so count is not
            // cut.
            shift = (shift + 9) % 32;
        }
    }
    return fields;
}

// Random bits for the source of a Packet field, seeded by its shape.
BitModel SourceBits(const Field& f) {
    // The seed depends on the field alone, so the call in ReadField yields the same bits as the
    // one in WriteField. A generator shared between calls would break that.
    std::mt19937_64 rng(f.bits * 31u + f.offset);
    BitModel model;
    for (std::uint32_t left = f.bits; left;) {
        const std::uint32_t n = left < 64 ? left : 64;
        model.Push(rng(), n);
        left -= n;
    }
    return model;
}

CPacketReader BuildSource(const BitModel& bits, const Field& f) {
    CPacketWriter w;
    for (std::uint32_t i = 0; i < bits.Size(); i += 32) {
        const std::uint32_t n = bits.Size() - i < 32 ? bits.Size() - i : 32;
        w.WriteBits(static_cast<std::uint32_t>(bits.Get(i, n)), n);
    }
    CPacketReader whole;
    whole.FromWriter(w);
    if (!f.subRange) {
        whole.SetPosition(f.position);
        return whole;
    }
    CPacketReader window;
    window.InitSubRange(whole, f.offset, f.count);
    window.SetPosition(f.position);
    // whole goes away here, but the window holds its own reference to the data.
    return window;
}

void WriteField(CPacketWriter& w, BitModel& model, const Field& f) {
    switch (f.kind) {
        case Kind::Bits:
            w.WriteBits(static_cast<std::uint32_t>(f.value), f.bits);
            model.Push(f.value, f.bits);
            break;
        case Kind::Bits64:
            w.WriteBits64(f.value, f.bits);
            model.Push(f.value, f.bits);
            break;
        case Kind::Data:
            w.WriteData(f.bytes.data(), f.bits);
            model.PushBytes(f.bytes, f.bits);
            break;
        case Kind::String:
            w.WriteString(f.text.c_str());
            for (char c : f.text) model.Push(static_cast<std::uint8_t>(c), 8);
            // WriteString adds a zero unit, so the model needs it too or later fields would be off
            // by 8 bits.
            model.Push(0, 8);
            break;
        case Kind::WString:
            w.WriteWString(f.wtext.c_str());
            for (char16_t c : f.wtext) model.Push(c, 16);
            model.Push(0, 16);
            break;
        case Kind::Packet: {
            const BitModel source = SourceBits(f);
            const CPacketReader reader = BuildSource(source, f);
            w.WritePacket(reader);
            // Start and length define the range to copy; the reader's position has no part in it.
            // For a window at offset 5 the model takes source bits from 5 on.
            model.PushRange(source, reader.GetStart(), reader.GetLength());
            break;
        }
    }
}

// Checks one field at the reader's current position. A failed ASSERT leaves just this function, so
// the caller wraps the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
void ReadField(CPacketReader& r, const BitModel& model, const Field& f) {
    const std::uint32_t at = r.GetPosition();
    switch (f.kind) {
        case Kind::Bits:
            ASSERT_EQ(r.ReadBits(f.bits), model.Get(at, f.bits)) << "width " << f.bits << " at bit " << at;
            break;
        case Kind::Bits64:
            ASSERT_EQ(r.ReadBits64(f.bits), model.Get(at, f.bits)) << "width " << f.bits << " at bit " << at;
            break;
        case Kind::Data: {
            // Four spare bytes with a known fill follow the buffer; the first of them shows a
            // write past the end.
            std::vector<std::uint8_t> got(f.bytes.size() + 4, 0xCD);
            r.ReadData(got.data(), f.bits);
            ASSERT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + f.bytes.size()), f.bytes)
                << f.bits << " bits at bit " << at;
            ASSERT_EQ(got[f.bytes.size()], 0xCD) << "wrote past the buffer";
            break;
        }
        case Kind::String: {
            std::vector<char> got(f.text.size() + 1);
            ASSERT_EQ(r.ReadString(got.data(), static_cast<std::uint32_t>(got.size())), f.text.size());
            ASSERT_EQ(std::string(got.data()), f.text);
            break;
        }
        case Kind::WString: {
            std::vector<char16_t> got(f.wtext.size() + 1);
            ASSERT_EQ(r.ReadWString(got.data(), static_cast<std::uint32_t>(got.size())), f.wtext.size());
            ASSERT_EQ(std::u16string(got.data()), f.wtext);
            break;
        }
        case Kind::Packet: {
            const BitModel source = SourceBits(f);
            const CPacketReader reader = BuildSource(source, f);
            // A copied packet has no marker or length in the stream. It is read as plain bits and
            // compared with the rebuilt source from the range's start.
            for (std::uint32_t i = 0; i < reader.GetLength(); i += 32) {
                const std::uint32_t step = reader.GetLength() - i < 32 ? reader.GetLength() - i : 32;
                ASSERT_EQ(r.ReadBits(step), source.Get(reader.GetStart() + i, step)) << "copied bit " << i;
            }
            break;
        }
    }
}

struct RoundTripCase {
    const char* name;
    // Held as a function, so a stream is built when its test runs and not when the table is set
    // up.
    std::function<std::vector<Field>()> fields;
};

const RoundTripCase kCases[] = {
    {"EveryWidthAligned", [] { return EveryWidth(0, 8); }},
    {"EveryWidthAfterFiveBits", [] { return EveryWidth(5, 8); }},
    {"EveryWidthAfterThirtyOneBits", [] { return EveryWidth(31, 8); }},
    {"DataWithOddBitCounts", OddDataRuns},
    {"Strings", Strings},
    {"WholePackets", WholePackets},
    {"Windows", Windows},
};

class PacketRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PacketRoundTrip, StoresTheModelsBitsAndReadsThemBack) {
    const std::vector<Field> fields = GetParam().fields();
    CPacketWriter w;
    BitModel model;
    for (const Field& f : fields) WriteField(w, model, f);
    // Has to come before FromWriter, which empties the writer.
    ASSERT_EQ(w.GetBitCount(), model.Size());

    CPacketReader r;
    r.FromWriter(w);
    EXPECT_TRUE(w.IsEmpty());
    ASSERT_EQ(r.GetLength(), model.Size());
    // Compares the stored words with the model directly. If writer and reader shared the same
    // wrong bit order, reading back would still succeed, and this check would catch it.
    EXPECT_EQ(StoredWords(r.GetData()), model.Words());
    EXPECT_TRUE(ChainIsWellFormed(r.GetData()));

    for (const Field& f : fields) {
        ASSERT_NO_FATAL_FAILURE(ReadField(r, model, f));
    }
    EXPECT_TRUE(r.IsAtEnd());
}

INSTANTIATE_TEST_SUITE_P(Streams, PacketRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketRoundTrip, StreamsCrossManyWordsAndChunks) {
    // The width table alone must span well over two chunks.
    CPacketWriter w;
    BitModel model;
    for (const Field& f : EveryWidth(5, 8)) WriteField(w, model, f);
    CPacketReader r;
    r.FromWriter(w);
    // 5 + 8 * 688 = 5509 bits are 172 full words and 5 bits; 173 words need three chunks of 62.
    EXPECT_GT(r.GetLength() / 32, 130u);
    EXPECT_GE(r.GetData()->GetChunkCount(), 3u);
}

// Copying a packet into a fresh writer from readers with different starts
// must give the same bits as the range itself.
TEST(PacketRoundTrip, WritePacketCopiesExactlyTheRange) {
    BitModel source;
    std::mt19937_64 rng(3);
    CPacketWriter w;
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t v = rng();
        w.WriteBits64(v, 37);
        source.Push(v, 37);
    }
    CPacketReader whole;
    whole.FromWriter(w);

    struct Range { std::uint32_t offset, count; };
    // The packet has 7400 bits. The list takes it whole, from an aligned start, shifted by one
    // bit, from word 2, and from the last bit of word 63, which lies in the second chunk.
    for (const Range range : {Range{0, 7400}, Range{0, 100}, Range{1, 7399}, Range{64, 2000}, Range{2047, 333}}) {
        CPacketReader window;
        window.InitSubRange(whole, range.offset, range.count);
        window.SetPosition(range.count / 2);
        CPacketWriter copy;
        copy.WritePacket(window);
        CPacketReader copied;
        copied.FromWriter(copy);
        BitModel expected;
        expected.PushRange(source, range.offset, range.count);
        EXPECT_EQ(StoredWords(copied.GetData()), expected.Words()) << "offset " << range.offset;
        EXPECT_EQ(copied.GetLength(), range.count);
        // The copy starts at bit 0 and the window may start elsewhere, so equal CRCs show that the
        // result depends on the bits and not on their alignment.
        EXPECT_EQ(copied.CalcCRC(), window.CalcCRC());
    }
}

}  // namespace
