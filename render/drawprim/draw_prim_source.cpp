/*
 * Holds the one texture source draw-prim samples from and binds it to the effects' texture
 * parameter. The source is an untyped pointer plus a kind, and the kind decides which type's
 * reference counting and texture lookup are used. The setters and Clear all go through Take, which
 * swaps references; Apply only reads the pair and can be repeated. Texture handles are reached
 * through a global set of hooks.
 */
#include "render/drawprim/draw_prim_source.h"

#include "files/resources/resource_table.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/texture_params.h"
#include "render/targets/render_target.h"
#include "render/video/video_texture.h"

namespace {

DrawPrimTextureHandleHooks g_handleHooks{};

}  // namespace

// A held handle is released through the hooks installed at that moment, not those that took its
// reference. Swapping hooks while a source holds a handle therefore unbalances its count.
void r_SetDrawPrimTextureHandleHooks(const DrawPrimTextureHandleHooks* hooks) {
    g_handleHooks = hooks ? *hooks : DrawPrimTextureHandleHooks{};
}

void CDrawPrimTextureSource::SetResource(CResource* texture) { Take(Kind::Resource, texture); }
void CDrawPrimTextureSource::SetHandle(CTextureHandle* handle) { Take(Kind::Handle, handle); }
void CDrawPrimTextureSource::SetVideo(CVideoTexture* video) { Take(Kind::Video, video); }
void CDrawPrimTextureSource::SetTarget(CRenderTarget* target) { Take(Kind::Target, target); }
void CDrawPrimTextureSource::Clear() { Take(Kind::None, nullptr); }

void CDrawPrimTextureSource::Take(Kind kind, void* source) {
    // Null of any kind becomes None, so the switches below never cast or call through a null
    // source.
    if (!source) kind = Kind::None;
    AddRef(kind, source);
    Release(kind_, source_);
    kind_ = kind;
    source_ = source;
}

// The kind must match the type the pointer was set with, because the cast is unchecked. A new kind
// needs a case here, in Release and in Apply.
void CDrawPrimTextureSource::AddRef(Kind kind, void* source) {
    switch (kind) {
        case Kind::None: break;
        case Kind::Resource: static_cast<CResource*>(source)->AddRef(); break;
        case Kind::Handle:
            if (g_handleHooks.addRef) g_handleHooks.addRef(static_cast<CTextureHandle*>(source));
            break;
        case Kind::Video: static_cast<CVideoTexture*>(source)->AddRef(); break;
        case Kind::Target: static_cast<CRenderTarget*>(source)->AddRef(); break;
    }
}

void CDrawPrimTextureSource::Release(Kind kind, void* source) {
    switch (kind) {
        case Kind::None: break;
        case Kind::Resource: static_cast<CResource*>(source)->Release(); break;
        case Kind::Handle:
            if (g_handleHooks.release) g_handleHooks.release(static_cast<CTextureHandle*>(source));
            break;
        case Kind::Video: static_cast<CVideoTexture*>(source)->Release(); break;
        case Kind::Target: static_cast<CRenderTarget*>(source)->Release(); break;
    }
}

void CDrawPrimTextureSource::Apply() const {
    switch (kind_) {
        // Cleared explicitly, or the texture of an earlier draw would stay bound.
        case Kind::None: r_ClearTextureParam(sp::tDrawPrimTexture); break;
        case Kind::Resource: r_SetTextureParamFromResource(static_cast<CResource*>(source_), sp::tDrawPrimTexture); break;
        case Kind::Handle: {
            CTextureHandle* const handle = static_cast<CTextureHandle*>(source_);
            // Looked up at every Apply, so a handle whose texture has changed binds the current
            // one.
            gfx::IBaseTexture* const texture = g_handleHooks.texture ? g_handleHooks.texture(handle) : nullptr;
            if (texture) {
                r_SetTextureParam(texture, sp::tDrawPrimTexture);
            } else {
                r_ClearTextureParam(sp::tDrawPrimTexture);
            }
            break;
        }
        case Kind::Video:
            r_SetTextureParam(static_cast<CVideoTexture*>(source_)->UseForDrawing(), sp::tDrawPrimTexture);
            break;
        case Kind::Target: r_SetTextureParam(static_cast<CRenderTarget*>(source_)->GetTexture(), sp::tDrawPrimTexture); break;
    }
}
