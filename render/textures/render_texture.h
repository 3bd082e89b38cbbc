// Device textures made from images in system memory. Each lives in a pooled
// record with its kind, the size of its first uploaded level and the bytes
// its levels take, from the pool of 64 records per block.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "render/image/texture_image.h"

namespace texkind {
inline constexpr std::uint32_t TEXTURE_2D = 0;
inline constexpr std::uint32_t CUBE = 1;
inline constexpr std::uint32_t VOLUME = 2;
}  // namespace texkind

struct CRenderTexture {
    gfx::IBaseTexture* texture = nullptr;  // one reference
    std::uint32_t kind = texkind::TEXTURE_2D;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t memorySize = 0;
};

class CTexturePool {
public:
    static CTexturePool& Instance();

    CRenderTexture* CreateFromImage(const CTextureImage& image) { return Create(image, 0); }
    // The skip grows by the file name's texture-group offsets.
    CRenderTexture* CreateFromFileImage(const CTextureImage& image, std::int32_t skip, const char* fileName);
    // Null when the format has no device code, no level fits the device, the
    // image is a volume or a non-square cube, or creation or upload fails
    // (the two creation failures print their messages).
    CRenderTexture* Create(const CTextureImage& image, std::int32_t skip);
    // Releases the texture and gives the record back; nothing for null.
    void Free(CRenderTexture* record);
    std::uint32_t InUse() const;
};

// The first level to upload: the first that fits the maximum sides (at least
// 4 x 4 for block formats) at or above min(levels - 1, max(requested, 0)),
// else the last fitting one, else -1.
std::int32_t r_ChooseFirstMip(std::int32_t requested, const CTextureImage& image, std::uint32_t maxWidth,
                              std::uint32_t maxHeight);
// The same against the device's maximum texture sides (none fit without a
// device).
std::int32_t r_ChooseFirstMip(std::int32_t requested, const CTextureImage& image);

// The extra skip of the name's groups: each '_' followed by one letter that
// is not followed by another adds "TextureGroupOffset<letter>", when that
// console variable exists.
std::int32_t r_GetTextureGroupOffset(const char* fileName);
