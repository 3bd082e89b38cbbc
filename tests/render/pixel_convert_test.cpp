/*
 * Checks r_ConvertPixels in three ways: single pixels with known results, round trips through
 * A8R8G8B8, and a copy between images of the same format. The single pixels go through ConvertOne,
 * which wraps a value as a 1x1 image and unpacks the answer, so a row needs just two formats and
 * two numbers. The round trips look their formats up by code in g_PixelFormatTable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/image/pixel_convert.h"

namespace {

std::uint32_t ConvertOne(const CPixelFormat& from, std::uint32_t pixel, const CPixelFormat& to) {
    // Pixels lie in memory lowest byte first, so the value is taken apart by shifts and doesn't
    // depend on the host's byte order. Smaller formats use the first bytes.
    std::uint8_t in[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                          static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 24)};
    // A marker value, so that a byte the conversion fails to write doesn't pass as 0.
    std::uint8_t out[4] = {0xCD, 0xCD, 0xCD, 0xCD};
    EXPECT_TRUE(r_ConvertPixels(1, 1, from, in, 4, to, out, 4));
    std::uint32_t result = 0;
    // Stops at the target's pixel size, since the bytes after it may still hold the marker.
    for (std::uint32_t byte = 0; byte < to.GetBytesPerPixel(); ++byte) result |= std::uint32_t{out[byte]} << (8 * byte);
    return result;
}

struct PixelCase {
    const char* name;
    CPixelFormat from;
    std::uint32_t pixel;
    CPixelFormat to;
    std::uint32_t expected;
};

TEST(PixelConvert, ChannelsScaleByIntegerDivisionAndMissingOnesBecomeZero) {
    const CPixelFormat argb = CPixelFormat::GetA8R8G8B8();
    const CPixelFormat a8 = CPixelFormat::MakeMasks(1, 0, 0, 0, 0xFF);
    const CPixelFormat g16r16 = CPixelFormat::MakeMasks(4, 0xFFFF, 0xFFFF0000u, 0, 0);
    // Each channel becomes value * target maximum / source maximum, cut off and not rounded. In
    // the "565 middle" row red is 16*255/31 = 131 (0x83), green 32*255/63 = 129 (0x81) and blue
    // 30*255/31 = 246 (0xF6). Going down, green 0x80 becomes 128*63/255 = 31.
    const PixelCase cases[] = {
        {"X8R8G8B8 gives alpha 0", CPixelFormat::GetX8R8G8B8(), 0xFF123456u, argb, 0x00123456u},
        {"565 white", CPixelFormat::GetR5G6B5(), 0xFFFF, argb, 0x00FFFFFFu},
        {"565 ones", CPixelFormat::GetR5G6B5(), 0x0821, argb, 0x00080408u},       // 1*255/31, 1*255/63
        {"565 middle", CPixelFormat::GetR5G6B5(), 16u << 11 | 32u << 5 | 30u, argb, 0x008381F6u},
        {"to 565", argb, 0x00FF8040u, CPixelFormat::GetR5G6B5(), 31u << 11 | 31u << 5 | 7u},
        {"4444", CPixelFormat::GetA4R4G4B4(), 0xF00F, argb, 0xFF0000FFu},
        {"1555 alpha", CPixelFormat::GetA1R5G5B5(), 0x8000, argb, 0xFF000000u},
        {"A8", a8, 0x80, argb, 0x80000000u},
        {"G16R16", g16r16, 0x8000FFFFu, argb, 0x00FF7F00u},
        {"to A8 keeps only alpha", argb, 0x7F123456u, a8, 0x7F},
        {"to R8G8B8", argb, 0x80ABCDEFu, CPixelFormat::GetR8G8B8(), 0xABCDEFu},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(ConvertOne(c.from, c.pixel, c.to), c.expected) << c.name;
}

// Formats whose channels are 8 or 16 bits give every A8R8G8B8 value back in
// the channels they hold.
TEST(PixelConvert, WideChannelsRoundTripThroughA8R8G8B8) {
    const CPixelFormat argb = CPixelFormat::GetA8R8G8B8();
    const struct {
        std::uint32_t code;
        // The A8R8G8B8 bits that survive the trip. Channels the format lacks come back as 0, which
        // the mask in the comparison allows for.
        std::uint32_t kept;
    } cases[] = {{d3dfmt::A8B8G8R8, 0xFFFFFFFFu}, {d3dfmt::X8R8G8B8, 0x00FFFFFFu}, {d3dfmt::X8B8G8R8, 0x00FFFFFFu},
                 {d3dfmt::R8G8B8, 0x00FFFFFFu},   {d3dfmt::G16R16, 0x00FFFF00u},   {d3dfmt::A8, 0xFF000000u}};
    std::vector<std::uint32_t> pixels(256 * 4);
    for (std::uint32_t index = 0; index < pixels.size(); ++index) pixels[index] = index * 0x01010101u ^ (index << 8) ^ (index >> 2);
    for (const auto& c : cases) {
        const CPixelFormat* format = nullptr;
        for (const PixelFormatEntry& entry : g_PixelFormatTable) {
            if (entry.code == c.code) format = &entry.format;
        }
        ASSERT_NE(format, nullptr);
        // 64 by 16 uses up exactly the 1024 pixels made above.
        const std::uint32_t width = 64, height = 16;
        const std::uint32_t pitch = static_cast<std::uint32_t>(format->GetPitch(width));
        std::vector<std::uint8_t> middle(std::size_t{pitch} * height);
        std::vector<std::uint32_t> back(pixels.size());
        ASSERT_TRUE(r_ConvertPixels(width, height, argb, reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4,
                                    *format, middle.data(), pitch));
        // Sixteen-bit channels come back exact because 65535 is 257 * 255: 128 goes out as 32896
        // and returns as 128.
        ASSERT_TRUE(r_ConvertPixels(width, height, *format, middle.data(), pitch, argb,
                                    reinterpret_cast<std::uint8_t*>(back.data()), width * 4));
        for (std::size_t index = 0; index < pixels.size(); ++index) {
            ASSERT_EQ(back[index], pixels[index] & c.kept) << c.code << " at " << index;
        }
    }
}

TEST(PixelConvert, SameFormatCopiesRowsWithTheirOwnPitches) {
    // A source row is 6 bytes of pixels and 2 of padding, a destination row has no padding.
    // Copying twelve bytes in one run would leave 0xEE at destination[1][0], where 7 is expected.
    const std::uint8_t source[2][8] = {{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}, {7, 8, 9, 10, 11, 12, 0xEE, 0xEE}};
    std::uint8_t destination[2][6] = {};
    ASSERT_TRUE(r_ConvertPixels(2, 2, CPixelFormat::GetR8G8B8(), &source[0][0], 8, CPixelFormat::GetR8G8B8(),
                                &destination[0][0], 6));
    EXPECT_EQ(destination[1][0], 7);
    EXPECT_EQ(destination[1][5], 12);
}

}  // namespace
