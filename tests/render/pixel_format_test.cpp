/*
 * Checks the arithmetic of CPixelFormat: the way from a format back to its Direct3D code, the
 * shift and bit count of each channel, equality, and the bytes in a row and in a level. Most
 * expectations stand in tables compared row by row, while the first test walks g_PixelFormatTable
 * itself.
 */
#include <gtest/gtest.h>

#include "render/image/pixel_format.h"

namespace {

TEST(PixelFormat, EveryTableEntryFindsItsOwnCode) {
    // Two entries with equal formats could yield just one of their codes, so this also shows that
    // the table's formats are distinct.
    for (const PixelFormatEntry& entry : g_PixelFormatTable) {
        std::uint32_t code = 0;
        ASSERT_TRUE(r_FindD3DFormat(entry.format, &code));
        EXPECT_EQ(code, entry.code);
    }
    std::uint32_t code = 0;
    // Neither format has an entry. The second has the 565 masks on a three-byte pixel, so the
    // pixel size must take part in the match.
    EXPECT_FALSE(r_FindD3DFormat(CPixelFormat::GetDXN(), &code));
    EXPECT_FALSE(r_FindD3DFormat(CPixelFormat::MakeMasks(3, 0xF800, 0x07E0, 0x001F, 0), &code));
}

struct ShiftCase {
    const char* name;
    CPixelFormat format;
    std::uint32_t shifts[4];
    std::uint32_t counts[4];
};

TEST(PixelFormat, ShiftsAndCountsComeFromUnclaimedBits) {
    // Numbers stand in the order red, green, blue, alpha. An absent channel has shift 0 and count
    // 0. In A8R3G3B2 the green mask 0x1C is binary 11100, hence shift 2 and count 3.
    const ShiftCase cases[] = {
        {"A8R8G8B8", CPixelFormat::GetA8R8G8B8(), {16, 8, 0, 24}, {8, 8, 8, 8}},
        {"R5G6B5", CPixelFormat::GetR5G6B5(), {11, 5, 0, 0}, {5, 6, 5, 0}},
        {"A8R3G3B2", CPixelFormat::MakeMasks(2, 0xE0, 0x1C, 0x03, 0xFF00), {5, 2, 0, 8}, {3, 3, 2, 8}},
        {"G16R16", CPixelFormat::MakeMasks(4, 0xFFFF, 0xFFFF0000u, 0, 0), {0, 16, 0, 0}, {16, 16, 0, 0}},
        {"A2B10G10R10", CPixelFormat::MakeMasks(4, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u), {0, 10, 20, 30},
         {10, 10, 10, 2}},
        // Green overlaps red: only its own upper byte counts.
        {"overlap", CPixelFormat::MakeMasks(4, 0xFF, 0xFFFF, 0, 0), {0, 8, 0, 0}, {8, 8, 0, 0}},
        // Alpha wholly inside red: nothing of its own.
        {"contained", CPixelFormat::MakeMasks(2, 0xFFFF, 0, 0, 0x00F0), {0, 0, 0, 0}, {16, 0, 0, 0}},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(c.format.GetShift(static_cast<PixelChannel>(channel)), c.shifts[channel]) << channel;
            EXPECT_EQ(c.format.GetBitCount(static_cast<PixelChannel>(channel)), c.counts[channel]) << channel;
        }
    }
}

TEST(PixelFormat, EqualityComparesKindsAndForUncompressedLayouts) {
    EXPECT_EQ(CPixelFormat::GetDXT5(), CPixelFormat::MakeBlock(PixelKind::DXT5));
    EXPECT_FALSE(CPixelFormat::GetDXT1() == CPixelFormat::GetDXT3());
    EXPECT_FALSE(CPixelFormat::GetDXT1() == CPixelFormat::GetA8R8G8B8());
    EXPECT_EQ(CPixelFormat(), CPixelFormat::GetA8R8G8B8());
    EXPECT_FALSE(CPixelFormat::GetA8R8G8B8() == CPixelFormat::GetX8R8G8B8());
    // Same masks, different pixel size.
    EXPECT_FALSE(CPixelFormat::MakeMasks(4, 0xF800, 0x07E0, 0x1F, 0) == CPixelFormat::GetR5G6B5());
}

struct SizeCase {
    CPixelFormat format;
    std::uint32_t width, height;
    std::uint64_t pitch, size;
};

TEST(PixelFormat, PitchAndLevelSize) {
    // Block formats round up to whole 4x4 blocks: DXT1 at 5x5 is 2 blocks of 8 bytes a row and 2
    // rows, so 16 and 32. Others pad a row to 4 bytes: three R8G8B8 pixels take 9 bytes, padded to
    // 12.
    const SizeCase cases[] = {
        {CPixelFormat::GetDXT1(), 5, 5, 16, 32},  {CPixelFormat::GetDXT1(), 1, 1, 8, 8},
        {CPixelFormat::GetDXT5(), 8, 4, 32, 32},  {CPixelFormat::GetDXN(), 3, 9, 16, 48},
        {CPixelFormat::GetR8G8B8(), 3, 2, 12, 24}, {CPixelFormat::GetR5G6B5(), 1, 3, 4, 12},
        {CPixelFormat::GetA8R8G8B8(), 7, 1, 28, 28},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(c.format.GetPitch(c.width), c.pitch) << c.width << "x" << c.height;
        EXPECT_EQ(c.format.GetLevelSize(c.width, c.height), c.size) << c.width << "x" << c.height;
    }
}

}  // namespace
