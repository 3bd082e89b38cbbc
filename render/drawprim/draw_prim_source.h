// Draw-prim's texture: at most one source of four kinds, each holding one
// reference, and how it reaches the draw-prim effects' texture parameter.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

class CRenderTarget;
class CResource;
class CTextureHandle;
class CVideoTexture;

// Texture handles belong to the texture manager, which installs how they are
// held and what texture they stand for at start. Without hooks (tests that
// take them out) a handle is kept without a reference and binds no texture.
struct DrawPrimTextureHandleHooks {
    void (*addRef)(CTextureHandle* handle);
    void (*release)(CTextureHandle* handle);
    gfx::IBaseTexture* (*texture)(CTextureHandle* handle);
};
// Copied; null takes them out.
void r_SetDrawPrimTextureHandleHooks(const DrawPrimTextureHandleHooks* hooks);

class CDrawPrimTextureSource {
public:
    CDrawPrimTextureSource() = default;
    ~CDrawPrimTextureSource() { Clear(); }
    CDrawPrimTextureSource(const CDrawPrimTextureSource&) = delete;
    CDrawPrimTextureSource& operator=(const CDrawPrimTextureSource&) = delete;

    // Each replaces the source; null leaves none. The new reference is taken
    // before the old one goes, so setting the same source again is safe.
    void SetResource(CResource* texture);
    void SetHandle(CTextureHandle* handle);
    void SetVideo(CVideoTexture* video);
    void SetTarget(CRenderTarget* target);
    void Clear();

    // The source's texture into "tDrawPrimTexture"; none clears it. A video
    // is marked as drawn this frame.
    void Apply() const;
    bool IsEmpty() const { return kind_ == Kind::None; }

private:
    enum class Kind : std::uint8_t { None, Resource, Handle, Video, Target };
    void Take(Kind kind, void* source);
    static void AddRef(Kind kind, void* source);
    static void Release(Kind kind, void* source);

    Kind kind_ = Kind::None;
    void* source_ = nullptr;
};
