/*
 * Keeps the render services in use behind one pointer that starts at, and falls back to, an object
 * whose requests all fail, so callers need no null check.
 */
#include "core/render_services/render_services.h"

namespace {

class CNoRenderServices final : public IRenderServices {
public:
    bool GetScreenSize(std::uint32_t* width, std::uint32_t* height) override {
        if (width) *width = 0;
        if (height) *height = 0;
        return false;
    }
    RenderGlyphText* CreateGlyphText(const char16_t*, const RenderFontRequest&) override { return nullptr; }
    bool GetCharacterRect(RenderGlyphText*, std::uint32_t, RenderRect*) override { return false; }
    void ReleaseGlyphText(RenderGlyphText*) override {}
    RenderImage* CreateImage(std::uint32_t, std::uint32_t) override { return nullptr; }
    void FreeImage(RenderImage*) override {}
    RenderTexture* AllocTexture() override { return nullptr; }
    void ReleaseTexture(RenderTexture*) override {}
};

CNoRenderServices g_noRenderServices;
// Initialised with a constant address, so static initialisers of other files can already use it.
IRenderServices* g_renderServices = &g_noRenderServices;

}  // namespace

// Only the pointer is kept: installed services must stay alive until null or others replace them.
void core_SetRenderServices(IRenderServices* services) {
    g_renderServices = services ? services : &g_noRenderServices;
}

IRenderServices& core_GetRenderServices() { return *g_renderServices; }
