/*
 * Checks the mip chains, surface order, byte sizes, locking and swapping of a texture image held
 * in memory. Most tests create an image, with a level count of 0 asking for the full chain, and
 * compare the layout with sizes worked out by hand. The last two depend on lock state kept in the
 * image: a held lock blocks overlapping locks and any swap until it is released.
 */
#include <gtest/gtest.h>

#include "render/image/texture_image.h"

namespace {

// `levels` is the expected length of the full chain.
struct ChainCase {
    CPixelFormat format;
    std::uint32_t width, height, levels;
};

// Uncompressed chains run until both sides are 1, so 1 x 8 has 4 levels. Block-compressed ones
// stop once either side is 4 or less: 256 x 64 ends at 16 x 4 after 5 levels, while 5 x 5 still
// gets a 2 x 2 level.
TEST(TextureImage, FullChainCounts) {
    const ChainCase cases[] = {
        {CPixelFormat::GetDXT1(), 256, 64, 5}, {CPixelFormat::GetA8R8G8B8(), 256, 64, 9},
        {CPixelFormat::GetDXT5(), 4, 4, 1},    {CPixelFormat::GetDXT5(), 5, 5, 2},
        {CPixelFormat::GetDXT3(), 12, 12, 3},  {CPixelFormat::GetR5G6B5(), 1, 1, 1},
        {CPixelFormat::GetR5G6B5(), 1, 8, 4},  {CPixelFormat::GetDXN(), 2, 1024, 1},
    };
    for (const ChainCase& c : cases) {
        EXPECT_EQ(r_CountFullChain(c.format, c.width, c.height), c.levels) << c.width << "x" << c.height;
        CTextureImage image;
        ASSERT_TRUE(image.Create(c.format, c.width, c.height, 0));
        std::uint32_t levels = 0;
        image.GetDimensions(nullptr, nullptr, nullptr, &levels);
        EXPECT_EQ(levels, c.levels);
        // A longer request is cut to the chain.
        ASSERT_TRUE(image.Create(c.format, c.width, c.height, c.levels + 3));
        image.GetDimensions(nullptr, nullptr, nullptr, &levels);
        EXPECT_EQ(levels, c.levels);
    }
}

// A cube stores each face with its whole chain before the next face; a volume stores all slices of
// a level before the next level.
TEST(TextureImage, CubeAndVolumeLayoutsFollowFileOrder) {
    CTextureImage cube;
    ASSERT_TRUE(cube.CreateCube(CPixelFormat::GetA8R8G8B8(), 4, 0));
    ASSERT_EQ(cube.GetSurfaceCount(), 18u);
    EXPECT_EQ(cube.GetSurface(2)->face, 0u);
    EXPECT_EQ(cube.GetSurface(2)->level, 2u);
    EXPECT_EQ(cube.GetSurface(3)->face, 1u);
    EXPECT_EQ(cube.GetSurface(3)->level, 0u);
    // Face 1 starts after face 0's levels of 4 x 4, 2 x 2 and 1 x 1 at 4 bytes a pixel, 84 bytes
    // in all.
    EXPECT_EQ(cube.GetSurface(3)->offset, 64u + 16u + 4u);
    EXPECT_EQ(cube.GetDataBlockSize(), 6u * 84u);

    CTextureImage volume;
    ASSERT_TRUE(volume.CreateVolume(CPixelFormat::GetA8R8G8B8(), 4, 2, 4, 0));
    // Level 0: 4 slices of 4x2, level 1: 2 of 2x1, level 2: 1 of 1x1.
    ASSERT_EQ(volume.GetSurfaceCount(), 7u);
    // The columns are slice, level and width.
    const std::uint32_t expected[7][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {0, 1, 2}, {1, 1, 2}, {0, 2, 1}};
    for (std::uint32_t index = 0; index < 7; ++index) {
        EXPECT_EQ(volume.GetSurface(index)->face, expected[index][0]) << index;
        EXPECT_EQ(volume.GetSurface(index)->level, expected[index][1]) << index;
        EXPECT_EQ(volume.GetSurface(index)->width, expected[index][2]) << index;
    }
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    ASSERT_TRUE(volume.GetDimensions(&width, &height, &faces, &levels));
    // For a volume the face count is the number of slices in level 0.
    EXPECT_EQ(faces, 4u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(volume.GetDataSize(1, nullptr), 2u * 8u + 4u);
    // Sizes the same levels in another format. The last level counts 4 bytes for one 2-byte pixel,
    // as a row padded to 4 bytes would.
    EXPECT_EQ(volume.GetDataSize(0, &CPixelFormat::GetR5G6B5()), 4u * 16u + 2u * 4u + 4u);
}

TEST(TextureImage, RefusesShapesItCannotHold) {
    CTextureImage image;
    EXPECT_FALSE(image.Create(CPixelFormat::GetA8R8G8B8(), 0, 4, 1));
    EXPECT_FALSE(image.CreateVolume(CPixelFormat::GetA8R8G8B8(), 4, 4, 0, 1));
    EXPECT_FALSE(image.Create(CPixelFormat::MakeMasks(0, 0, 0, 0, 0), 4, 4, 1));
    // 65536 x 65536 x 4 bytes does not fit the data size.
    EXPECT_FALSE(image.Create(CPixelFormat::GetA8R8G8B8(), 65536, 65536, 1));
    // The refused calls left no half-built image behind.
    EXPECT_EQ(image.GetKind(), ImageKind::Empty);
    EXPECT_EQ(image.GetSurfaceCount(), 0u);
}

TEST(TextureImage, LocksNeverNest) {
    CTextureImage image;
    ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), 8, 8, 0));
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0, width = 0, height = 0, pitch = 0;
    // Level 1 of 8 x 8 is 4 pixels wide, 16 bytes a row.
    ASSERT_TRUE(image.LockSurface(0, 1, &width, &height, &pitch, &data));
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(pitch, 16u);
    EXPECT_FALSE(image.LockSurface(0, 1, nullptr, nullptr, nullptr, &data));
    EXPECT_FALSE(image.LockSurface(0, 9, nullptr, nullptr, nullptr, &data));
    EXPECT_FALSE(image.LockAll(&data, &size));
    // Another surface may be locked at the same time; only the same surface or the whole block is
    // refused.
    ASSERT_TRUE(image.LockSurfaceByIndex(2, nullptr, nullptr, nullptr, &data));
    EXPECT_TRUE(image.UnlockSurface(0, 1));
    EXPECT_FALSE(image.UnlockSurface(0, 1));
    // Surface 2 still holds its lock.
    EXPECT_TRUE(image.IsLocked());
    EXPECT_TRUE(image.UnlockSurfaceByIndex(2));
    EXPECT_FALSE(image.IsLocked());

    ASSERT_TRUE(image.LockAll(&data, &size));
    EXPECT_EQ(size, image.GetDataBlockSize());
    EXPECT_FALSE(image.LockAll(&data, &size));
    EXPECT_FALSE(image.LockSurfaceByIndex(0, nullptr, nullptr, nullptr, &data));
    EXPECT_TRUE(image.UnlockAll());
    EXPECT_FALSE(image.UnlockAll());
}

TEST(TextureImage, SwapExchangesContentOnlyWhileNeitherIsLocked) {
    CTextureImage a, b;
    ASSERT_TRUE(a.Create(CPixelFormat::GetDXT1(), 16, 16, 1));
    ASSERT_TRUE(b.CreateCube(CPixelFormat::GetR5G6B5(), 2, 0));
    std::uint8_t* data = nullptr;
    ASSERT_TRUE(b.LockSurfaceByIndex(0, nullptr, nullptr, nullptr, &data));
    // A lock on either image blocks the swap from both sides.
    EXPECT_FALSE(a.Swap(b));
    EXPECT_FALSE(b.Swap(a));
    EXPECT_EQ(a.GetKind(), ImageKind::Texture2D);
    b.UnlockSurfaceByIndex(0);
    ASSERT_TRUE(a.Swap(b));
    EXPECT_EQ(a.GetKind(), ImageKind::Cube);
    EXPECT_EQ(a.GetFormat(), CPixelFormat::GetR5G6B5());
    EXPECT_EQ(b.GetKind(), ImageKind::Texture2D);
    // 16 x 16 in DXT1 is 16 blocks of 8 bytes.
    EXPECT_EQ(b.GetDataBlockSize(), 128u);
}

}  // namespace
