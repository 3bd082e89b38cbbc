/*
 * Gives the game textures from files and from images, and lends the image handles to glyph text
 * and the draw-prim. File textures are resources, loaded and released through the resource
 * manager; image textures are counted handles that live until their last release. One static
 * object does this work and is registered by name and version. A static initialiser then installs
 * two tables of functions: the glyph ones go through the manager and its null checks, while the
 * draw-prim ones call the handle directly.
 */
#include "files/resources/resource_mgr.h"
#include "files/resources/resource_table.h"
#include "render/drawprim/draw_prim_source.h"
#include "render/interface/texture_interfaces.h"
#include "render/text/glyph_services.h"
#include "render/textures/texture_handle.h"
#include "render/textures/texture_resource_type.h"

namespace {

class CQVTextureMgr final : public IQVTextureMgr {
public:
    const char* GetClassName() const override { return "CQVTextureMgr"; }

    QVResult LoadTextureFile(CResource** resource, const char* fileName) override {
        if (!resource) return QV_INVALIDPARAMS;
        *resource = nullptr;
        CResource* found = nullptr;
        if (!r_GetTextureResource(fileName, &found)) return QV_ERROR;
        // Loaded before the pointer is handed out; the output stays null if the lookup above
        // fails.
        GetResourceMgr().LoadResource(found);
        *resource = found;
        return QV_OK;
    }

    QVResult GetTextureSize(CResource* resource, std::uint32_t* width, std::uint32_t* height) override {
        // Cleared before the checks, so a failed call leaves 0 by 0 in whichever outputs were
        // given.
        if (width) *width = 0;
        if (height) *height = 0;
        if (!resource || !width || !height) return QV_INVALIDPARAMS;
        const auto* const texture = static_cast<const CRenderTexture*>(resource->GetData());
        if (!texture) return QV_ERROR;
        *width = texture->width;
        *height = texture->height;
        // Comes after the size has been copied, since the texture data may be gone once this
        // returns.
        resource->UnloadIfUnused();
        return QV_OK;
    }

    QVResult ReleaseTextureFile(CResource* resource) override {
        if (!resource) return QV_INVALIDPARAMS;
        CResourceMgr& manager = GetResourceMgr();
        manager.UnloadResource(resource);
        manager.DropPrefetch(resource);
        // Last, because the two manager calls above still need the resource and this may drop its
        // final reference.
        resource->Release();
        return QV_OK;
    }

    QVResult AcquireTextureFile(CResource* resource) override {
        if (!resource) return QV_INVALIDPARAMS;
        GetResourceMgr().LoadResource(resource);
        resource->AddRef();
        return QV_OK;
    }

    QVResult CreateTextureFromImage(CTextureHandle** handle, CTextureImage* image) override {
        if (!handle) return QV_INVALIDPARAMS;
        *handle = nullptr;
        if (!image) return QV_INVALIDPARAMS;
        CTextureHandle* const made = CTextureHandle::Alloc();
        if (!made) return QV_OUTOFMEMORY;
        if (!made->SetImage(*image)) {
            // The handle has not been given to the caller yet, so its only reference is dropped
            // here or it would leak.
            made->Release();
            return QV_ERROR;
        }
        *handle = made;
        return QV_OK;
    }

    QVResult ReleaseTexture(CTextureHandle* handle) override {
        if (!handle) return QV_INVALIDPARAMS;
        handle->Release();
        return QV_OK;
    }

    QVResult AddRefTexture(CTextureHandle* handle) override {
        if (!handle) return QV_INVALIDPARAMS;
        handle->AddRef();
        return QV_OK;
    }
};

CQVTextureMgr g_textureMgr;
QV_REGISTER_IMPL(g_textureMgr, kQVTextureMgrName, kQVTextureMgrVersion);

// The result code is not passed on: a failure shows as a null handle, which the manager sets
// before it tries anything.
CTextureHandle* CreateGlyphTexture(CTextureImage& image) {
    CTextureHandle* handle = nullptr;
    g_textureMgr.CreateTextureFromImage(&handle, &image);
    return handle;
}
void AddRefGlyphTexture(CTextureHandle* handle) { g_textureMgr.AddRefTexture(handle); }
void ReleaseGlyphTexture(CTextureHandle* handle) { g_textureMgr.ReleaseTexture(handle); }

// Unlike the glyph functions above, these three use the handle unchecked, so the draw-prim must
// pass one that is not null.
void AddRefDrawPrimHandle(CTextureHandle* handle) { handle->AddRef(); }
void ReleaseDrawPrimHandle(CTextureHandle* handle) { handle->Release(); }
gfx::IBaseTexture* DrawPrimHandleTexture(CTextureHandle* handle) {
    const CRenderTexture* const texture = handle->GetTexture();
    // Null when the handle has no texture at the moment.
    return texture ? texture->texture : nullptr;
}

// Glyph sets make their textures through the manager, and the draw-prim
// holds and binds handles, from the start.
[[maybe_unused]] const bool g_hooksInstalled = [] {
    // Static because the setters receive the addresses of these tables, which must stay valid
    // after the lambda has returned.
    static constexpr GlyphTextureHooks kGlyphHooks{CreateGlyphTexture, AddRefGlyphTexture, ReleaseGlyphTexture};
    r_SetGlyphTextureHooks(&kGlyphHooks);
    static constexpr DrawPrimTextureHandleHooks kDrawPrimHooks{AddRefDrawPrimHandle, ReleaseDrawPrimHandle,
                                                               DrawPrimHandleTexture};
    r_SetDrawPrimTextureHandleHooks(&kDrawPrimHooks);
    return true;
}();

}  // namespace

IQVTextureMgr& r_GetTextureMgrInterface() { return g_textureMgr; }
