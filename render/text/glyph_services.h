// What glyph text takes from outside: the rasterizer of the glyph seam, and
// the texture manager's handles. Until the texture manager installs its
// hooks no glyph texture can be made, so no glyph set builds.
#pragma once

class CTextureHandle;
class CTextureImage;
class IGlyphRasterizer;

// The rasterizer glyph sets and installed fonts use: the FreeType one unless
// another was put in (tests).
IGlyphRasterizer& r_GetGlyphRasterizer();
// Null puts the FreeType one back.
void r_SetGlyphRasterizer(IGlyphRasterizer* rasterizer);

struct GlyphTextureHooks {
    // A texture made from the finished image, with one reference for the
    // caller; null when none can be made.
    CTextureHandle* (*createFromImage)(CTextureImage& image);
    void (*addRef)(CTextureHandle* texture);
    void (*release)(CTextureHandle* texture);
};

// The hooks are copied; null takes them out again.
void r_SetGlyphTextureHooks(const GlyphTextureHooks* hooks);
// Null-safe wrappers over the hooks in place.
CTextureHandle* r_CreateGlyphTexture(CTextureImage& image);
void r_AddRefGlyphTexture(CTextureHandle* texture);
void r_ReleaseGlyphTexture(CTextureHandle* texture);
