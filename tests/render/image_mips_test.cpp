/*
 * Fills level 0 of small images with known texels, lets GenerateMips build the lower levels and
 * compares them with averages worked out by hand. Flat images, one-texel lines, volumes, cubes and
 * block-compressed images each get a case, since they differ in which texels are averaged and how
 * surfaces are numbered. Level 0 has to be filled before the call, as the chain is derived from
 * it. A locked image is the case in which generation must be refused.
 */
#include <gtest/gtest.h>

#include "support/image_test_util.h"

namespace {

using image_test::SetTexel;
using image_test::Texel;

constexpr std::uint32_t kDark = 0x10203040u;
constexpr std::uint32_t kLight = 0x30405060u;
// Each byte of the two colours differs by 0x20, so the mean is exact: (0x10 + 0x30) / 2 = 0x20. A
// 2 x 2 block of the checker holds two of each colour.
constexpr std::uint32_t kMean = 0x20304050u;

TEST(ImageMips, CheckerAveragesExactlyAtEveryLevel) {
    CTextureImage image;
    ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), 4, 4, 0));
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) SetTexel(image, 0, x, y, (x + y) % 2 ? kLight : kDark);
    }
    ASSERT_TRUE(image.GenerateMips());
    ASSERT_EQ(image.GetSurfaceCount(), 3u);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(Texel(image, 1, x, y), kMean);
    }
    EXPECT_EQ(Texel(image, 2, 0, 0), kMean);
}

struct LineCase {
    std::uint32_t width, height;
};

// One texel wide or high: pairs along the side that exists, truncated.
TEST(ImageMips, LinesAveragePairsAndTruncate) {
    for (const LineCase c : {LineCase{1, 4}, LineCase{4, 1}}) {
        CTextureImage image;
        ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), c.width, c.height, 0));
        // The second pair shows each channel truncating on its own: alpha (255 + 1) / 2 = 0x80,
        // red 255 / 2 = 0x7F, blue (255 + 254) / 2 = 0xFE. Averaged with the first pair's 1, that
        // blue gives 0x7F at level 2.
        const std::uint32_t values[4] = {0x00000001u, 0x00000002u, 0xFF0000FFu, 0x01FF00FEu};
        for (std::uint32_t i = 0; i < 4; ++i) SetTexel(image, 0, c.width == 1 ? 0 : i, c.width == 1 ? i : 0, values[i]);
        ASSERT_TRUE(image.GenerateMips());
        EXPECT_EQ(Texel(image, 1, 0, 0), 0x00000001u) << c.width;  // (1 + 2) >> 1
        EXPECT_EQ(Texel(image, 1, c.width == 1 ? 0 : 1, c.width == 1 ? 1 : 0), 0x807F00FEu) << c.width;
        EXPECT_EQ(Texel(image, 2, 0, 0), 0x403F007Fu) << c.width;
    }
}

TEST(ImageMips, VolumeSlicesAverageInPairs) {
    CTextureImage image;
    ASSERT_TRUE(image.CreateVolume(CPixelFormat::GetA8R8G8B8(), 2, 2, 2, 0));
    for (std::uint32_t slice = 0; slice < 2; ++slice) {
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 2; ++x) {
                SetTexel(image, slice, x, y, ((x + y + slice) % 2) ? kLight : kDark);
            }
        }
    }
    ASSERT_TRUE(image.GenerateMips());
    // Level 0 takes two surfaces, one for each slice, and level 1 a single one, so the last level
    // is surface 2.
    ASSERT_EQ(image.GetSurfaceCount(), 3u);
    EXPECT_EQ(Texel(image, 2, 0, 0), kMean);
}

// Each face of a cube builds its chain from its own level 0.
TEST(ImageMips, CubeFacesEachKeepTheirOwnChain) {
    CTextureImage image;
    ASSERT_TRUE(image.CreateCube(CPixelFormat::GetA8R8G8B8(), 4, 0));
    constexpr std::uint32_t kLevels = 3;
    ASSERT_EQ(image.GetSurfaceCount(), 6 * kLevels);
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                // The face number is added to the blue byte, at most 0x60 + 5, so it never
                // carries, and the mean moves by the same amount.
                SetTexel(image, face * kLevels, x, y, ((x + y) % 2 ? kLight : kDark) + face);
            }
        }
    }
    ASSERT_TRUE(image.GenerateMips());
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Texel(image, face * kLevels + 1, i % 2, i / 2), kMean + face) << face;
        }
        EXPECT_EQ(Texel(image, face * kLevels + 2, 0, 0), kMean + face) << face;
    }
}

TEST(ImageMips, BlockImagesComeBackInTheirFormat) {
    CTextureImage image;
    ASSERT_TRUE(image.Create(CPixelFormat::GetDXT1(), 8, 8, 0));
    image_test::FillPattern(image, 3);
    ASSERT_TRUE(image.GenerateMips());
    EXPECT_EQ(image.GetFormat(), CPixelFormat::GetDXT1());
    // The chain ends at 4 x 4, one whole block, so 8 x 8 has two levels and not four.
    EXPECT_EQ(image.GetSurfaceCount(), 2u);
}

TEST(ImageMips, RefusedWhileLocked) {
    CTextureImage image;
    ASSERT_TRUE(image.Create(CPixelFormat::GetR5G6B5(), 4, 4, 0));
    std::uint8_t* data = nullptr;
    // The lock is on level 1, which shows that a lock on a lower surface is enough to refuse both
    // calls.
    ASSERT_TRUE(image.LockSurfaceByIndex(1, nullptr, nullptr, nullptr, &data));
    EXPECT_FALSE(image.GenerateMips());
    EXPECT_FALSE(image.ConvertInPlace(CPixelFormat::GetA8R8G8B8()));
    EXPECT_EQ(image.GetFormat(), CPixelFormat::GetR5G6B5());
}

}  // namespace
