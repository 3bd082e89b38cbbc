// Reader windows (InitSubRange) and the CRC-32 of a reader's range.
#include <gtest/gtest.h>

#include <cstring>

#include "packet_test_util.h"

namespace {

// Bitwise CRC-32 (reflected 0xEDB88320), independent of the table.
std::uint32_t ReferenceCrc(const std::vector<std::uint8_t>& bytes) {
    // Starting with all ones and inverting at the end makes the CRC of no bytes 0.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// A packet whose byte k holds k, and its model.
struct CountingPacket {
    BitModel model;
    CPacketReader reader;
    explicit CountingPacket(std::uint32_t bytes) {
        CPacketWriter w;
        for (std::uint32_t k = 0; k < bytes; ++k) {
            // Byte values repeat after 256, so byte 300 holds 44. Writer and model take the same
            // pushes and can be compared offset by offset.
            w.WriteBits(k & 0xFF, 8);
            model.Push(k & 0xFF, 8);
        }
        reader.FromWriter(w);
    }
};

// offset and parentPosition count from the parent's start, while start counts from the packet's
// first bit. The expected position is the parent's position carried over and clamped to the
// window: offset 150 of 160 leaves 10 bits at 16 + 150 = 166, and parent position 155 becomes 5.
struct WindowCase {
    const char* what;
    std::uint32_t offset, count, parentPosition;
    std::uint32_t start, length, position;
};

// The parent is itself a window: bits 16-175 of a 200-bit packet.
const WindowCase kWindows[] = {
    {"offset beyond the end", 200, 10, 0, 176, 0, 0},
    {"offset at the end", 160, 10, 160, 176, 0, 0},
    {"offset that would wrap", 0xFFFFFFF0u, 10, 50, 176, 0, 0},
    {"parent before the window", 8, 32, 0, 24, 32, 0},
    {"parent at the window start", 8, 32, 8, 24, 32, 0},
    {"parent inside the window", 8, 32, 20, 24, 32, 12},
    {"parent after the window", 8, 32, 100, 24, 32, 32},
    {"count cut at the end", 150, 100, 155, 166, 10, 5},
    {"count that would wrap", 0, 0xFFFFFFFFu, 7, 16, 160, 7},
    {"empty count", 40, 0, 60, 56, 0, 0},
};

TEST(PacketReaderWindow, FollowsTheWindowTable) {
    CountingPacket packet(25);
    CPacketReader parent;
    parent.InitSubRange(packet.reader, 16, 160);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.what);
        parent.SetPosition(c.parentPosition);
        CPacketReader window;
        window.InitSubRange(parent, c.offset, c.count);
        EXPECT_EQ(window.GetStart(), c.start);
        EXPECT_EQ(window.GetLength(), c.length);
        EXPECT_EQ(window.GetPosition(), c.position);
        // Near the end ReadBits(8) returns fewer bits; with length 10 and position 5 the model is
        // asked for 5.
        const std::uint32_t left = window.GetBitsLeft() < 8 ? window.GetBitsLeft() : 8;
        EXPECT_EQ(window.ReadBits(8), packet.model.Get(c.start + c.position, left));
    }
}

TEST(PacketReaderWindow, WindowOfItselfAndOfAnEmptyReader) {
    CountingPacket packet(25);
    CPacketReader r = packet.reader;
    // Source and target are the same object, so the old range has to be read before it is
    // overwritten.
    r.InitSubRange(r, 12, 20);
    EXPECT_EQ(r.GetStart(), 12u);
    EXPECT_EQ(r.ReadBits(20), packet.model.Get(12, 20));

    CPacketReader empty, window;
    window.InitSubRange(empty, 3, 10);
    EXPECT_EQ(window.GetLength(), 0u);
    EXPECT_EQ(window.ReadBits(8), 0u);
}

TEST(PacketReaderWindow, WindowsAcrossChunksReadTheRightWords) {
    CountingPacket packet(1000);  // about four chunks
    // Chunks meet at bits 1984 and 3968. The starts lie just before, on and just after the first
    // seam, on the second, and inside the third chunk.
    for (std::uint32_t start : {1980u, 1984u, 1985u, 3968u, 5000u}) {
        CPacketReader window;
        window.InitSubRange(packet.reader, start, 200);
        for (std::uint32_t i = 0; i < 200; i += 25) ASSERT_EQ(window.ReadBits(25), packet.model.Get(start + i, 25));
    }
}

TEST(PacketCrc, CheckValueOfTheStandard) {
    CPacketWriter w;
    w.WriteData("123456789", 72);
    CPacketReader r;
    r.FromWriter(w);
    EXPECT_EQ(r.CalcCRC(), 0xCBF43926u);
    r.ReadBits(17);  // the position does not matter
    EXPECT_EQ(r.CalcCRC(), 0xCBF43926u);
}

TEST(PacketCrc, TableIsTheStandardOne) {
    EXPECT_EQ(g_packetCrcTable[0], 0u);
    EXPECT_EQ(g_packetCrcTable[1], 0x77073096u);
    EXPECT_EQ(g_packetCrcTable[255], 0x2D02EF8Du);
}

TEST(PacketCrc, TwelveBitRangeIsTheCrcOfTwoBytes) {
    CPacketWriter w;
    w.WriteBits(0xABC, 12);
    CPacketReader r;
    r.FromWriter(w);
    // The first byte is the low 8 bits, 0xBC; the remaining 0xA is padded with zeros to 0x0A.
    EXPECT_EQ(r.CalcCRC(), ReferenceCrc({0xBC, 0x0A}));
}

TEST(PacketCrc, AnyRangeIsTheCrcOfItsBytesWithTheLastOnePadded) {
    CountingPacket packet(40);
    for (std::uint32_t start : {0u, 3u, 32u, 61u}) {
        // Lengths run from 0 to 196. The largest end, 61 + 196 = 257, stays inside the packet's
        // 320 bits, so no window is clipped and the model may use length as it is.
        for (std::uint32_t length = 0; length <= 200; length += 7) {
            CPacketReader window;
            window.InitSubRange(packet.reader, start, length);
            std::vector<std::uint8_t> bytes;
            for (std::uint32_t i = 0; i < length; i += 8) {
                bytes.push_back(static_cast<std::uint8_t>(packet.model.Get(start + i, length - i < 8 ? length - i : 8)));
            }
            ASSERT_EQ(window.CalcCRC(), ReferenceCrc(bytes)) << "start " << start << " length " << length;
        }
    }
}

}  // namespace
