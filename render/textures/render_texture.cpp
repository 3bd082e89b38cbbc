/*
 * Makes device textures from decoded images. Create picks the first mip level the device can take,
 * makes a 2D or cube texture from that level down, and copies the surfaces in; the result is a
 * pooled record that owns one texture reference until Free. Textures loaded by file name may skip
 * further levels, by amounts that console variables set for the letter tags in the name.
 */
#include "render/textures/render_texture.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "core/errors/error_report.h"
#include "core/memory/object_pool.h"
#include "platform/gfx/gfx_effect.h"
#include "render/device/d3d_device.h"
#include "render/render_bridge.h"
#include "render/startup/render_entries.h"

namespace {

inline constexpr std::uint32_t kRecordsPerBlock = 64;

CObjectPool<CRenderTexture>& Records() {
    static CObjectPool<CRenderTexture> pool(kRecordsPerBlock);
    return pool;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A missing bridge, accessor or variable counts as 0, leaving the skip as it was. Fractions are
// cut toward zero, so 1.9 gives 1 and -1.9 gives -1.
std::int32_t GroupValue(char letter) {
    const RenderBridge* const bridge = g_pRenderBridge;
    if (!bridge || !bridge->GetConsoleVar || !bridge->GetConsoleVarFloat) return 0;
    char name[32];
    std::snprintf(name, sizeof(name), "TextureGroupOffset%c", letter);
    ConsoleVar* const variable = bridge->GetConsoleVar(name);
    if (!variable) return 0;
    return static_cast<std::int32_t>(std::trunc(bridge->GetConsoleVarFloat(variable)));
}

// Copies each surface of the image from the first level on into the texture.
bool UploadLevels(const CTextureImage& image, std::uint32_t firstLevel, std::uint32_t levels, std::uint32_t faces,
                  gfx::Format format, gfx::IBaseTexture* texture, bool cube) {
    for (std::uint32_t level = 0; level < levels; ++level) {
        for (std::uint32_t face = 0; face < faces; ++face) {
            // Texture level 0 takes image level firstLevel: with firstLevel 2 and 3 levels, image
            // levels 2, 3 and 4 fill texture levels 0, 1 and 2.
            const ImageSurface* const surface = image.FindSurface(face, firstLevel + level);
            if (!surface) return false;
            // GetSurfaceData wants a flat index, recovered here as the distance from surface 0;
            // this relies on the surfaces lying in one array.
            const auto index = static_cast<std::uint32_t>(surface - image.GetSurface(0));
            const std::uint8_t* const bits = image.GetSurfaceData(index);
            gfx::ISurface* target = nullptr;
            const gfx::Result got =
                cube ? static_cast<gfx::ICubeTexture*>(texture)->GetCubeMapSurface(static_cast<gfx::CubeFace>(face),
                                                                                    level, &target)
                     : static_cast<gfx::ITexture*>(texture)->GetSurfaceLevel(level, &target);
            if (gfx::Failed(got) || !target || !bits) {
                if (target) target->Release();
                return false;
            }
            const gfx::Rect rect{0, 0, static_cast<std::int32_t>(surface->width),
                                 static_cast<std::int32_t>(surface->height)};
            const gfx::Result loaded = gfx::LoadSurfaceFromMemory(target, nullptr, bits, format, surface->pitch, &rect,
                                                                  gfx::FILTER_NONE, 0);
            // Getting the surface added a reference, which has to go on failure as well, so it is
            // released before the result is tested.
            target->Release();
            if (gfx::Failed(loaded)) return false;
        }
    }
    return true;
}

}  // namespace

CTexturePool& CTexturePool::Instance() {
    static CTexturePool pool;
    return pool;
}

CRenderTexture* CTexturePool::CreateFromFileImage(const CTextureImage& image, std::int32_t skip,
                                                  const char* fileName) {
    // The sum may be negative; r_ChooseFirstMip treats that as 0.
    return Create(image, skip + r_GetTextureGroupOffset(fileName));
}

CRenderTexture* CTexturePool::Create(const CTextureImage& image, std::int32_t skip) {
    std::uint32_t code = 0;
    if (!r_FindD3DFormat(image.GetFormat(), &code)) return nullptr;
    const auto format = static_cast<gfx::Format>(code);
    const std::int32_t first = r_ChooseFirstMip(skip, image);
    // No level suits both the device's size limits and the format's smallest side.
    if (first < 0) return nullptr;
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    if (!image.GetDimensions(nullptr, nullptr, &faces, &levels) ||
        !image.GetLevelDimensions(static_cast<std::uint32_t>(first), &width, &height) || width == 0 || height == 0) {
        return nullptr;
    }
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device || image.GetKind() == ImageKind::Volume) return nullptr;
    CRenderTexture* const record = Records().Make();
    if (!record) return nullptr;
    const bool cube = image.GetKind() == ImageKind::Cube;
    record->kind = cube ? texkind::CUBE : texkind::TEXTURE_2D;
    record->width = static_cast<std::uint16_t>(width);
    record->height = static_cast<std::uint16_t>(height);
    // An image of 10 levels starting at level 2 yields a texture of 8.
    std::uint32_t made = levels - static_cast<std::uint32_t>(first);
    gfx::IBaseTexture* texture = nullptr;
    if (cube) {
        // A cube texture is created from a single edge length, so its faces must be square.
        if (width != height) {
            Records().Destroy(record);
            return nullptr;
        }
        // Devices without mipmapped cubes get the chosen level alone, and the upload below then
        // copies just that one.
        if (!(r_GetDevice().GetCaps().textureCaps & gfx::caps::PTEXTURE_MIPCUBEMAP)) made = 1;
        gfx::ICubeTexture* created = nullptr;
        if (gfx::Failed(device->CreateCubeTexture(width, made, 0, format, gfx::POOL_MANAGED, &created))) {
            sys_DebugPrint("Unable to create (%d) cube texture surface.", static_cast<int>(width));
        }
        texture = created;
    } else {
        gfx::ITexture* created = nullptr;
        if (gfx::Failed(device->CreateTexture(width, height, made, 0, format, gfx::POOL_MANAGED, &created))) {
            sys_DebugPrint("Unable to create (%dx%d) texture surface.", static_cast<int>(width), static_cast<int>(height));
        }
        texture = created;
    }
    // The created pointer stays null when creation fails, so this one test covers both branches.
    if (!texture) {
        Records().Destroy(record);
        return nullptr;
    }
    record->memorySize = static_cast<std::uint32_t>(image.GetDataSize(static_cast<std::uint32_t>(first), nullptr));
    if (!UploadLevels(image, static_cast<std::uint32_t>(first), made, cube ? 6 : 1, format, texture, cube)) {
        // The record does not own the texture until the end of Create, so destroying the record
        // alone would leak it.
        texture->Release();
        Records().Destroy(record);
        return nullptr;
    }
    record->texture = texture;
    return record;
}

void CTexturePool::Free(CRenderTexture* record) {
    if (!record) return;
    if (record->texture) record->texture->Release();
    Records().Destroy(record);
}

std::uint32_t CTexturePool::InUse() const { return Records().InUse(); }

// Returns the first level at or past the requested one that fits, else the last fitting level
// before it, else -1. With a limit of 512 and request 0, a 1024x512 image starts at level 1, which
// is 512x256.
std::int32_t r_ChooseFirstMip(std::int32_t requested, const CTextureImage& image, std::uint32_t maxWidth,
                              std::uint32_t maxHeight) {
    std::uint32_t width = 0, height = 0, levels = 0;
    if (!image.GetDimensions(&width, &height, nullptr, &levels) || levels == 0) return -1;
    // Compressed formats store blocks of 4x4 texels, so a texture may not start at a level with a
    // smaller side.
    const std::uint32_t least = image.GetFormat().IsCompressed() ? 4 : 1;
    // Requests are held between 0 and the last level, so asking for 9 in a 5-level image means
    // level 4.
    const std::int64_t wanted = std::min<std::int64_t>(levels - 1, std::max<std::int32_t>(requested, 0));
    std::int32_t lastFit = -1;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const bool fits = width <= maxWidth && height <= maxHeight && width >= least && height >= least;
        if (fits) {
            if (level >= wanted) return static_cast<std::int32_t>(level);
            // Kept for requests that land on levels too small to use: a compressed 16x16 image
            // asked for level 4 falls back to level 2, the 4x4 one.
            lastFit = static_cast<std::int32_t>(level);
        }
        width = r_HalveSide(width);
        height = r_HalveSide(height);
    }
    return lastFit;
}

std::int32_t r_ChooseFirstMip(std::int32_t requested, const CTextureImage& image) {
    const gfx::Caps& caps = r_GetDevice().GetCaps();
    return r_ChooseFirstMip(requested, image, caps.maxTextureWidth, caps.maxTextureHeight);
}

// Adds up the offsets of all single-letter tags, meaning an underscore and one letter with no
// letter after it. In "wall_a_d.dds" both a and d count, while "wall_dirt" has none; a repeated
// tag counts again.
std::int32_t r_GetTextureGroupOffset(const char* fileName) {
    if (!fileName) return 0;
    std::int32_t offset = 0;
    for (const char* c = fileName; *c; ++c) {
        // The tests run left to right, so a name ending in an underscore stops at the terminator
        // and c[2] is not read past it.
        if (c[0] == '_' && IsLetter(c[1]) && !IsLetter(c[2])) offset += GroupValue(c[1]);
    }
    return offset;
}
