/*
 * Keeps the rasterizer override and the texture hooks as process-wide state, and picks the
 * rasterizer or hook at the time of the call, so a change affects later calls at once.
 */
#include "render/text/glyph_services.h"

#include "platform/glyphs/glyph_seam.h"

namespace {

IGlyphRasterizer* g_rasterizer = nullptr;
GlyphTextureHooks g_textureHooks = {};

}  // namespace

IGlyphRasterizer& r_GetGlyphRasterizer() { return g_rasterizer ? *g_rasterizer : glyph_GetRasterizer(); }

void r_SetGlyphRasterizer(IGlyphRasterizer* rasterizer) { g_rasterizer = rasterizer; }

void r_SetGlyphTextureHooks(const GlyphTextureHooks* hooks) { g_textureHooks = hooks ? *hooks : GlyphTextureHooks{}; }

CTextureHandle* r_CreateGlyphTexture(CTextureImage& image) {
    return g_textureHooks.createFromImage ? g_textureHooks.createFromImage(image) : nullptr;
}

void r_AddRefGlyphTexture(CTextureHandle* texture) {
    // A missing texture or hook makes this do nothing, and the release below follows the same
    // terms.
    if (texture && g_textureHooks.addRef) g_textureHooks.addRef(texture);
}

void r_ReleaseGlyphTexture(CTextureHandle* texture) {
    if (texture && g_textureHooks.release) g_textureHooks.release(texture);
}
