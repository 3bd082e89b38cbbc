// How glyph quads reach the screen: the three draw-prim operations glyph
// text needs, behind a seam of their own so tests can record them, and the
// batches of 64 quads drawn with the glyph texture.
#pragma once

#include <cstdint>

#include "qv_texture_string.h"
#include "render/text/glyph_quads.h"

// The draw-prim's texture-handle source, blend mode and textured quads.
class IGlyphDrawTarget {
public:
    virtual QVResult SetTextureHandle(CTextureHandle* texture) = 0;
    virtual QVResult SetBlendMode(std::int32_t mode) = 0;
    virtual QVResult DrawTexturedQuads(const GlyphVertex* vertices, std::uint32_t quadCount) = 0;

protected:
    ~IGlyphDrawTarget() = default;
};

// The draw-prim's blend mode for glyphs: translucent.
inline constexpr std::int32_t kGlyphBlendMode = 2;
inline constexpr std::uint32_t kGlyphQuadsPerBatch = 64;

// The game's draw-prim as a glyph draw target; the draw-prim installs it.
using GlyphDrawTargetFn = IGlyphDrawTarget* (*)(IQVDrawPrim* drawPrim);
void r_SetGlyphDrawTargetFn(GlyphDrawTargetFn function);
// Null for a null draw-prim or while nothing is installed.
IGlyphDrawTarget* r_GetGlyphDrawTarget(IQVDrawPrim* drawPrim);
// The draw-prim's own slots as the target; what the renderer installs.
IGlyphDrawTarget* r_DrawPrimGlyphTarget(IQVDrawPrim* drawPrim);

// Quads collected and drawn 64 at a time, the glyph texture held (one
// reference) while the batch lives and set only around each draw.
class CGlyphQuadBatch {
public:
    CGlyphQuadBatch(IGlyphDrawTarget& target, CTextureHandle* texture);
    ~CGlyphQuadBatch();
    CGlyphQuadBatch(const CGlyphQuadBatch&) = delete;
    CGlyphQuadBatch& operator=(const CGlyphQuadBatch&) = delete;

    // The slot for the next quad; a full batch is drawn first.
    GlyphQuad* Next();
    // Takes back the slot Next gave (its quad was not built).
    void Drop();
    // Draws what the batch holds.
    void Flush();

private:
    IGlyphDrawTarget& target_;
    CTextureHandle* texture_;
    std::uint32_t count_ = 0;
    GlyphQuad quads_[kGlyphQuadsPerBatch];
};
