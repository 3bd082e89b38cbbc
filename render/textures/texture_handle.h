// A texture made from an image, held by reference count: the texture source
// the game hands to the draw-prim and glyph text. Handles come from a pool
// of 64 records per block, made at the first one.
#pragma once

#include <cstdint>

#include "core/memory/object_pool.h"
#include "qv_ref_counted.h"
#include "render/textures/render_texture.h"

class CTextureImage;

class CTextureHandle final : public CRefCounted {
public:
    // A handle with no texture and one reference; null when the pool is
    // missing or has nothing left.
    static CTextureHandle* Alloc();
    // Handles taken and not given back.
    static std::uint32_t InUse();
    // At most this many handles at a time (0: no limit). Tests use it to
    // run the pool dry.
    static void SetLimit(std::uint32_t limit);

    // The old texture goes back to the texture pool and one is made from the
    // image; false, leaving no texture, when that cannot be done.
    bool SetImage(const CTextureImage& image);
    // Null while the handle has no texture.
    CRenderTexture* GetTexture() const { return texture_; }

    // The last reference frees the texture and gives the record back.
    void Free() override;

private:
    friend class CObjectPool<CTextureHandle>;
    CTextureHandle() = default;
    ~CTextureHandle() = default;

    CRenderTexture* texture_ = nullptr;
};
