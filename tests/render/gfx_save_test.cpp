/*
 * Saves surfaces and cube textures to files and loads pixels from memory into texture levels, then
 * checks the resulting bytes. The save tests write into a temporary folder and read the file back,
 * as a decoded image for DDS and as raw bytes for BMP and TGA. Two tests run tables of cases, one
 * of saves that must be refused and one of loads that mixes accepted and refused calls. Source
 * texels encode their own position, so a shifted, flipped or swapped copy shows up as a wrong
 * value. Failed calls are also checked for side effects: a surface left locked, or bytes written
 * anyway.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"
#include "support/disk_bytes.h"
#include "support/gfx_test_util.h"
#include "support/image_test_util.h"
#include "support/temp_folder.h"

namespace {

using namespace gfx;
using gfx_test::RecordingDevice;

// Copies the four bytes out because the offsets used here, 54 and 18, are not multiples of 4.
// Nothing checks the range, so the caller must assert the size first.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A 4 x 3 system-memory surface whose texel (x, y) holds 0xA0000000 + y * 16 + x.
ISurface* MakeSurface(IDevice* device, Format format) {
    ISurface* surface = nullptr;
    // Null tells the caller that creation failed; otherwise the caller owns the surface and must
    // release it.
    if (device->CreateOffscreenPlainSurface(4, 3, format, POOL_SYSTEMMEM, &surface) != OK) return nullptr;
    LockedRect locked;
    // Other formats come back with their texels unwritten, which is enough for a case that is
    // refused because of the format.
    if (format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8) {
        EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), OK);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const std::uint32_t texel = 0xA0000000u + y * 16 + x;
                // Rows are stepped by the locked pitch, which may be wider than the 16 bytes of
                // four texels.
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
            }
        }
        surface->UnlockRect();
    }
    return surface;
}

TEST_F(RecordingDevice, SavedSurfacesKeepTheirTexelsAndRowOrder) {
    TempFolder folder;
    ISurface* const surface = MakeSurface(device_, FMT_A8R8G8B8);
    ASSERT_NE(surface, nullptr);
    // Right and bottom are exclusive, so this is 3 x 2 texels. Saved texel (0, 0) comes from (1,
    // 1), 0xA0000011, and saved (2, 1) from (3, 2), 0xA0000023.
    const Rect inner{1, 1, 4, 3};
    ASSERT_EQ(SaveSurfaceToFile(folder.Disk("shot.dds").c_str(), IFF_DDS, surface, nullptr, &inner), OK);
    CTextureImage image;
    ASSERT_TRUE(image_test::ReadDDSBytes(test_bytes::ReadDisk(folder.Disk("shot.dds")), image));
    EXPECT_EQ(image.GetFormat(), CPixelFormat::GetA8R8G8B8());
    std::uint32_t width = 0, height = 0;
    image.GetDimensions(&width, &height, nullptr, nullptr);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(image_test::Texel(image, 0, 0, 0), 0xA0000011u);
    EXPECT_EQ(image_test::Texel(image, 0, 2, 1), 0xA0000023u);

    struct Layout {
        const char* name;
        ImageFileFormat format;
        // Expected file size and the offset of the first texel: the header, then 4 x 3 texels of 4
        // bytes, 48 in all.
        std::size_t size, firstTexel;
        std::uint32_t texel;  // the first texel stored: the bottom row's for BMP
    };
    const Layout layouts[] = {{"shot.bmp", IFF_BMP, 54 + 48, 54, 0xA0000020u}, {"shot.tga", IFF_TGA, 18 + 48, 18, 0xA0000000u}};
    for (const Layout& layout : layouts) {
        ASSERT_EQ(SaveSurfaceToFile(folder.Disk(layout.name).c_str(), layout.format, surface, nullptr, nullptr), OK) << layout.name;
        const std::vector<std::uint8_t> bytes = test_bytes::ReadDisk(folder.Disk(layout.name));
        // Must stop the test on a mismatch, since the read below would otherwise run past a short
        // file.
        ASSERT_EQ(bytes.size(), layout.size) << layout.name;
        EXPECT_EQ(U32At(bytes, layout.firstTexel), layout.texel) << layout.name;
    }
    surface->Release();
}

TEST_F(RecordingDevice, SavedCubeTexturesHoldEveryFaceAndLevel) {
    TempFolder folder;
    ICubeTexture* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(8, 0, 0, FMT_X8R8G8B8, POOL_MANAGED, &cube), OK);
    const std::uint32_t levels = cube->GetLevelCount();
    for (std::uint32_t face = 0; face < 6; ++face) {
        for (std::uint32_t level = 0; level < levels; ++level) {
            LockedRect locked;
            SurfaceDesc desc;
            // Each level has its own size, so the fill loops take their bounds from the level's
            // description.
            ASSERT_EQ(cube->GetLevelDesc(level, &desc), OK);
            ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(face), level, &locked, nullptr, 0), OK);
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                for (std::uint32_t x = 0; x < desc.width; ++x) {
                    // Tags the texel with its origin: face 3, level 2 gives 0x302.
                    const std::uint32_t texel = face << 8 | level;
                    std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
                }
            }
            cube->UnlockRect(static_cast<CubeFace>(face), level);
        }
    }
    ASSERT_EQ(SaveTextureToFile(folder.Disk("env.dds").c_str(), IFF_DDS, cube, nullptr), OK);
    CTextureImage image;
    ASSERT_TRUE(image_test::ReadDDSBytes(test_bytes::ReadDisk(folder.Disk("env.dds")), image));
    EXPECT_EQ(image.GetKind(), ImageKind::Cube);
    EXPECT_EQ(image.GetFormat(), CPixelFormat::GetX8R8G8B8());
    ASSERT_EQ(image.GetSurfaceCount(), 6 * levels);
    for (std::uint32_t index = 0; index < image.GetSurfaceCount(); ++index) {
        const ImageSurface* const surface = image.GetSurface(index);
        // The last texel is the one a wrong size or row stride would miss. The expected tag is
        // built from the face and level the image reports for this index, so the loop assumes no
        // surface order.
        EXPECT_EQ(image_test::Texel(image, index, surface->width - 1, surface->height - 1), surface->face << 8 | surface->level)
            << "face " << surface->face << " level " << surface->level;
    }
    cube->Release();
}

// One save that must fail. The function is a plain pointer, so the lambdas in the table cannot
// capture and get the device, the shared surface and the path as arguments.
struct RefusedSave {
    const char* name;
    Result (*save)(IDevice*, ISurface*, const std::string&);
    Result expected;
};

TEST_F(RecordingDevice, SavesRefuseWhatTheyCannotWrite) {
    TempFolder folder;
    ISurface* const surface = MakeSurface(device_, FMT_A8R8G8B8);
    ASSERT_NE(surface, nullptr);
    const RefusedSave cases[] = {
        {"no name", [](IDevice*, ISurface* s, const std::string&) { return SaveSurfaceToFile(nullptr, IFF_DDS, s, nullptr, nullptr); }, ERR_INVALIDCALL},
        {"no surface", [](IDevice*, ISurface*, const std::string& p) { return SaveSurfaceToFile(p.c_str(), IFF_DDS, nullptr, nullptr, nullptr); }, ERR_INVALIDCALL},
        {"unknown format", [](IDevice*, ISurface* s, const std::string& p) { return SaveSurfaceToFile(p.c_str(), static_cast<ImageFileFormat>(5), s, nullptr, nullptr); }, ERR_NOTAVAILABLE},
        {"rect beyond the surface", [](IDevice*, ISurface* s, const std::string& p) {
             // Right edge 5 lies past the surface's width of 4.
             const Rect r{2, 0, 5, 3};
             return SaveSurfaceToFile(p.c_str(), IFF_BMP, s, nullptr, &r);
         }, ERR_INVALIDCALL},
        {"empty rect", [](IDevice*, ISurface* s, const std::string& p) {
             // Left equals right, so the rect has height but no width.
             const Rect r{2, 1, 2, 3};
             return SaveSurfaceToFile(p.c_str(), IFF_BMP, s, nullptr, &r);
         }, ERR_INVALIDCALL},
        {"no such folder", [](IDevice*, ISurface* s, const std::string& p) {
             // The path passed in names a file that is not there, so it cannot serve as a folder
             // either.
             return SaveSurfaceToFile((p + "/missing/x.dds").c_str(), IFF_DDS, s, nullptr, nullptr);
         }, ERR_INVALIDCALL},
        {"R5G6B5 surface", [](IDevice* d, ISurface*, const std::string& p) {
             ISurface* other = MakeSurface(d, FMT_R5G6B5);
             const Result r = SaveSurfaceToFile(p.c_str(), IFF_DDS, other, nullptr, nullptr);
             // If creation failed, the save gets a null surface and returns ERR_INVALIDCALL as in
             // the "no surface" case, so this case fails instead of passing by accident.
             if (other) other->Release();
             return r;
         }, ERR_NOTAVAILABLE},
        {"texture as BMP", [](IDevice* d, ISurface*, const std::string& p) {
             ITexture* t = nullptr;
             d->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
             const Result r = SaveTextureToFile(p.c_str(), IFF_BMP, t, nullptr);
             t->Release();
             return r;
         }, ERR_NOTAVAILABLE},
        {"unlockable render-target texture", [](IDevice* d, ISurface*, const std::string& p) {
             ITexture* t = nullptr;
             d->CreateTexture(4, 4, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &t);
             const Result r = SaveTextureToFile(p.c_str(), IFF_DDS, t, nullptr);
             t->Release();
             return r;
         }, ERR_INVALIDCALL},
    };
    for (const RefusedSave& c : cases) {
        EXPECT_EQ(c.save(device_, surface, folder.Disk("out")), c.expected) << c.name;
        // Unlocking succeeds only if the save forgot its own unlock. It then also frees the
        // surface, so one faulty case does not spoil the next.
        EXPECT_FALSE(surface->UnlockRect() == OK) << c.name << " left the surface locked";
    }
    // The cases share one file name, so a single read at the end covers them.
    EXPECT_TRUE(test_bytes::ReadDisk(folder.Disk("out")).empty());
    surface->Release();
}

}  // namespace

namespace {

// One load between two 8 x 8 images. Rects are left, top, right, bottom with the last two
// exclusive; a refused load expects zero changed bytes.
struct LoadCase {
    const char* name;
    Format surfaceFormat, sourceFormat;
    Rect sourceRect, destinationRect;
    Result expected;
    std::uint32_t firstChanged, bytesChanged;  // where the surface's bytes differ afterwards
};

// Loads an 8 x 8 patterned source into a zeroed 8 x 8 managed texture level.
TEST_F(RecordingDevice, LoadSurfaceFromMemoryCopiesRowsOrWholeBlocks) {
    const LoadCase cases[] = {
        {"A8R8G8B8 rect", FMT_A8R8G8B8, FMT_A8R8G8B8, {2, 1, 4, 3}, {5, 6, 7, 8}, OK, 6 * 32 + 5 * 4, 16},
        {"X8R8G8B8 into A8R8G8B8", FMT_A8R8G8B8, FMT_X8R8G8B8, {0, 0, 1, 1}, {0, 0, 1, 1}, OK, 0, 4},
        {"R5G6B5 as it is", FMT_R5G6B5, FMT_R5G6B5, {0, 7, 8, 8}, {0, 0, 8, 1}, OK, 0, 16},
        {"DXT1 block", FMT_DXT1, FMT_DXT1, {4, 4, 8, 8}, {4, 0, 8, 4}, OK, 8, 8},
        {"DXT5 off the block grid", FMT_DXT5, FMT_DXT5, {2, 0, 6, 4}, {0, 0, 4, 4}, ERR_INVALIDCALL, 0, 0},
        {"DXT1 part of a block", FMT_DXT1, FMT_DXT1, {0, 0, 2, 4}, {0, 0, 2, 4}, ERR_INVALIDCALL, 0, 0},
        {"R5G6B5 into A8R8G8B8", FMT_A8R8G8B8, FMT_R5G6B5, {0, 0, 1, 1}, {0, 0, 1, 1}, ERR_NOTAVAILABLE, 0, 0},
        {"sizes differ", FMT_A8R8G8B8, FMT_A8R8G8B8, {0, 0, 2, 2}, {0, 0, 3, 2}, ERR_INVALIDCALL, 0, 0},
        {"beyond the surface", FMT_A8R8G8B8, FMT_A8R8G8B8, {0, 0, 2, 2}, {7, 0, 9, 2}, ERR_INVALIDCALL, 0, 0},
    };
    std::vector<std::uint8_t> source(8 * 8 * 4);
    // Values run from 1 to 251 and are never zero, so each copied byte stands out against the
    // zeroed level.
    for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<std::uint8_t>(at % 251 + 1);
    for (const LoadCase& c : cases) {
        ITexture* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, c.surfaceFormat, POOL_MANAGED, &texture), OK) << c.name;
        ISurface* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), OK);
        // Bytes per source row, or per row of 4 x 4 blocks: two DXT1 blocks of 8 make 16, two DXT5
        // blocks of 16 make 32, eight 16-bit texels make 16.
        const std::uint32_t pitch = c.sourceFormat == FMT_DXT1 ? 16 : c.sourceFormat == FMT_DXT5 ? 32
                                    : c.sourceFormat == FMT_R5G6B5 ? 16 : 32;
        EXPECT_EQ(LoadSurfaceFromMemory(surface, &c.destinationRect, source.data(), c.sourceFormat, pitch, &c.sourceRect,
                                        FILTER_NONE, 0),
                  c.expected)
            << c.name;
        LockedRect locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, lock::READONLY), OK) << c.name << " left locked";
        const auto* bytes = static_cast<const std::uint8_t*>(locked.bits);
        // Bytes in the whole level, taken as tightly packed: four blocks for DXT, 64 texels
        // otherwise. The expected offsets rely on the same packing; 6 * 32 + 5 * 4 is row 6, texel
        // 5.
        const std::size_t size = c.surfaceFormat == FMT_DXT1 ? 32 : c.surfaceFormat == FMT_DXT5 ? 64
                                 : c.surfaceFormat == FMT_R5G6B5 ? 128 : 256;
        std::uint32_t first = 0, changed = 0;
        for (std::size_t at = 0; at < size; ++at) {
            if (bytes[at] == 0) continue;
            // The count is still zero only at the first non-zero byte, so that offset alone is
            // kept.
            if (changed++ == 0) first = static_cast<std::uint32_t>(at);
        }
        EXPECT_EQ(changed, c.bytesChanged) << c.name;
        if (changed) {
            EXPECT_EQ(first, c.firstChanged) << c.name;
        }
        if (c.expected == OK && c.sourceFormat == FMT_A8R8G8B8) {
            // The source's (2, 1) lands on (5, 6).
            EXPECT_EQ(bytes[6 * 32 + 5 * 4], source[1 * 32 + 2 * 4]) << c.name;
        }
        // The unused byte must arrive as opaque alpha. Source byte 3 is 4, so a plain copy would
        // fail here.
        if (c.sourceFormat == FMT_X8R8G8B8) {
            EXPECT_EQ(bytes[3], 0xFF) << c.name;
        }
        // Source block (1, 1) starts at 16 + 8 = 24, one block row down and one block across, and
        // lands on block (1, 0) at byte 8.
        if (c.sourceFormat == FMT_DXT1 && c.expected == OK) {
            EXPECT_EQ(bytes[8], source[16 + 8]) << c.name;
        }
        surface->UnlockRect();
        surface->Release();
        texture->Release();
    }
}

}  // namespace
