// A reference to a texture of one of several kinds (a texture file, an
// animation, a video, a render target or a render-target texture handle),
// picked by the file's extension when it is loaded, or set directly. It
// holds one reference of what it names. The engine's references come from
// one pool of 64 records per block.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

class CRenderContext;
class CRenderTarget;
class CResource;
class CTextureAnim;
class CVideoTexture;
class CQVObject;
struct CRenderTargetTexture;

namespace texref {
inline constexpr std::uint32_t NONE = 0;
inline constexpr std::uint32_t RESOURCE = 1;
inline constexpr std::uint32_t ANIMATION = 2;
inline constexpr std::uint32_t VIDEO = 3;
inline constexpr std::uint32_t TARGET = 4;
inline constexpr std::uint32_t TARGET_HANDLE = 5;
}  // namespace texref

// How videos named by materials are opened.
inline constexpr std::uint32_t kTextureRefVideoFlags = 0x22;

class CTextureRef {
public:
    std::uint32_t GetKind() const { return kind_; }
    void* GetObject() const { return object_; }
    // Kind 0 and no object, releasing nothing: how every reference starts.
    void Clear();
    // Drops the reference held by its kind and empties the reference.
    void Release();
    // Releases what the reference holds, then loads by extension ("dds",
    // "TxAnm00", "bik", letter case ignored); false, and empty, for any
    // other name or a failed load.
    bool Load(const char* fileName);

    // Each releases what the reference held and holds the object with a
    // reference of its own (null: empty).
    void SetResource(CResource* resource);
    void SetTextureAnim(CTextureAnim* animation);
    void SetVideo(CVideoTexture* video);
    void SetRenderTarget(CRenderTarget* target);
    void SetRenderTargetHandle(CRenderTargetTexture* handle);

    // The held object of that kind, or null. GetResource adds a reference.
    CResource* GetResource() const;
    CTextureAnim* GetTextureAnim() const;
    CVideoTexture* GetVideo() const;
    CRenderTarget* GetRenderTarget() const;
    CRenderTargetTexture* GetRenderTargetHandle() const;

    // The device texture to bind now, or null.
    gfx::IBaseTexture* GetTexture(const CRenderContext* context, const CQVObject* object) const;

private:
    void Hold(std::uint32_t kind, void* object);

    std::uint32_t kind_ = texref::NONE;
    void* object_ = nullptr;
};

// A cleared reference; null when the pool does not exist or is exhausted.
CTextureRef* r_TakeTextureRef();
// Releases what the reference holds and gives it back; nothing for null.
void r_GiveTextureRef(CTextureRef* ref);
// References taken and not given back.
std::uint32_t r_TextureRefsInUse();
