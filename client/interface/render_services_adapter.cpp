/*
 * Lets code that knows only IRenderServices draw through the renderer's own interfaces and
 * classes. Screen size and glyph texts go through two registry holders, and those calls fail
 * quietly while the holder is empty; images and texture handles are made directly from the
 * renderer's classes. The opaque pointers handed out are the renderer's objects under another
 * type, so each must come back to the release call that matches its creation. The adapter has no
 * data members of its own, and one instance serves all callers.
 */
#include "client/interface/render_services_adapter.h"

#include <cstring>

#include "core/render_services/render_services.h"
#include "qv_registry.h"
#include "qv_renderer.h"
#include "qv_texture_string.h"
#include "render/image/texture_image.h"
#include "render/text/text_string.h"
#include "render/textures/texture_handle.h"

// The seam's opaque records stand for the renderer's own objects.
namespace {

QV_HOLDER(IQVRenderer, g_servicesRenderer, kQVRendererName, kQVRendererVersion);
QV_HOLDER(IQVTextureString, g_servicesText, kQVTextureStringName, kQVTextureStringVersion);

// These casts change the type only and check nothing, so a pointer must have come from this
// adapter's matching create call. Null stays null.
CTextString* AsString(RenderGlyphText* text) { return reinterpret_cast<CTextString*>(text); }
CTextureImage* AsImage(RenderImage* image) { return reinterpret_cast<CTextureImage*>(image); }
CTextureHandle* AsHandle(RenderTexture* texture) { return reinterpret_cast<CTextureHandle*>(texture); }

class CRenderServicesAdapter final : public IRenderServices {
public:
    bool GetScreenSize(std::uint32_t* width, std::uint32_t* height) override {
        *width = *height = 0;
        // The sizes are zeroed first, so a missing renderer leaves 0 by 0. Both pointers are
        // written without a test and must be valid. A target of 800 by 0 counts as a failure.
        if (!g_servicesRenderer || g_servicesRenderer->GetRenderTargetDims(width, height) != QV_OK) return false;
        return *width != 0 && *height != 0;
    }

    RenderGlyphText* CreateGlyphText(const char16_t* text, const RenderFontRequest& font) override {
        if (!g_servicesText || !text) return nullptr;
        // The zeroed record matters: strncpy writes no terminator for a face name that fills the
        // space, and the last byte, which the copy leaves out, supplies it.
        CFontDesc desc = {};
        std::strncpy(desc.face, font.typeface, sizeof(desc.face) - 1);
        desc.height = font.size;
        desc.style = static_cast<std::uint32_t>(font.style);
        return reinterpret_cast<RenderGlyphText*>(g_servicesText->CreateTextString(text, &desc));
    }

    bool GetCharacterRect(RenderGlyphText* text, std::uint32_t index, RenderRect* rect) override {
        CTextString* const string = AsString(text);
        // The interface reports a bad index; the console asks past the end on purpose.
        if (!g_servicesText || !string || !rect || index >= string->GetLength()) return false;
        // The interface fills four outputs, but only the cell is passed on; the other three exist
        // to satisfy the call.
        QVRect cell = {};
        QVRect box = {};
        QVFloatPt position = {};
        QVFloatPt size = {};
        if (g_servicesText->GetCharacterInfo(string, index, &cell, &box, &position, &size) != QV_OK) return false;
        *rect = RenderRect{cell.left, cell.top, cell.right, cell.bottom};
        return true;
    }

    void ReleaseGlyphText(RenderGlyphText* text) override {
        if (g_servicesText && text) g_servicesText->ReleaseTextString(AsString(text));
    }

    RenderImage* CreateImage(std::uint32_t width, std::uint32_t height) override {
        // The caller owns the image and gives it back through FreeImage. An image whose Create
        // failed is deleted here, so the caller sees either a usable image or null.
        auto* const image = new CTextureImage();
        if (!image->Create(CPixelFormat::GetA8R8G8B8(), width, height, 1)) {
            delete image;
            return nullptr;
        }
        return reinterpret_cast<RenderImage*>(image);
    }

    // The cast back must come before the delete, so that the destructor of CTextureImage runs.
    // Deleting null does nothing.
    void FreeImage(RenderImage* image) override { delete AsImage(image); }

    // Each handle from here is given back through ReleaseTexture, not deleted.
    RenderTexture* AllocTexture() override { return reinterpret_cast<RenderTexture*>(CTextureHandle::Alloc()); }

    void ReleaseTexture(RenderTexture* texture) override {
        if (texture) AsHandle(texture)->Release();
    }
};

CRenderServicesAdapter g_adapter;

}  // namespace

IRenderServices& cl_GetRenderServicesAdapter() { return g_adapter; }
