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

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A 4 x 3 system-memory surface whose texel (x, y) holds 0xA0000000 + y * 16 + x.
ISurface* MakeSurface(IDevice* device, Format format) {
    ISurface* surface = nullptr;
    if (device->CreateOffscreenPlainSurface(4, 3, format, POOL_SYSTEMMEM, &surface) != OK) return nullptr;
    LockedRect locked;
    if (format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8) {
        EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), OK);
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const std::uint32_t texel = 0xA0000000u + y * 16 + x;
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
        std::size_t size, firstTexel;
        std::uint32_t texel;  // the first texel stored: the bottom row's for BMP
    };
    const Layout layouts[] = {{"shot.bmp", IFF_BMP, 54 + 48, 54, 0xA0000020u}, {"shot.tga", IFF_TGA, 18 + 48, 18, 0xA0000000u}};
    for (const Layout& layout : layouts) {
        ASSERT_EQ(SaveSurfaceToFile(folder.Disk(layout.name).c_str(), layout.format, surface, nullptr, nullptr), OK) << layout.name;
        const std::vector<std::uint8_t> bytes = test_bytes::ReadDisk(folder.Disk(layout.name));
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
            ASSERT_EQ(cube->GetLevelDesc(level, &desc), OK);
            ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(face), level, &locked, nullptr, 0), OK);
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                for (std::uint32_t x = 0; x < desc.width; ++x) {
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
        EXPECT_EQ(image_test::Texel(image, index, surface->width - 1, surface->height - 1), surface->face << 8 | surface->level)
            << "face " << surface->face << " level " << surface->level;
    }
    cube->Release();
}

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
        {"PNG", [](IDevice*, ISurface* s, const std::string& p) { return SaveSurfaceToFile(p.c_str(), IFF_PNG, s, nullptr, nullptr); }, ERR_NOTAVAILABLE},
        {"rect beyond the surface", [](IDevice*, ISurface* s, const std::string& p) {
             const Rect r{2, 0, 5, 3};
             return SaveSurfaceToFile(p.c_str(), IFF_BMP, s, nullptr, &r);
         }, ERR_INVALIDCALL},
        {"empty rect", [](IDevice*, ISurface* s, const std::string& p) {
             const Rect r{2, 1, 2, 3};
             return SaveSurfaceToFile(p.c_str(), IFF_BMP, s, nullptr, &r);
         }, ERR_INVALIDCALL},
        {"no such folder", [](IDevice*, ISurface* s, const std::string& p) {
             return SaveSurfaceToFile((p + "/missing/x.dds").c_str(), IFF_DDS, s, nullptr, nullptr);
         }, ERR_INVALIDCALL},
        {"R5G6B5 surface", [](IDevice* d, ISurface*, const std::string& p) {
             ISurface* other = MakeSurface(d, FMT_R5G6B5);
             const Result r = SaveSurfaceToFile(p.c_str(), IFF_DDS, other, nullptr, nullptr);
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
        EXPECT_FALSE(surface->UnlockRect() == OK) << c.name << " left the surface locked";
    }
    EXPECT_TRUE(test_bytes::ReadDisk(folder.Disk("out")).empty());
    surface->Release();
}

}  // namespace
