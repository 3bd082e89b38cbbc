#include "render/text/glyph_draw.h"

#include "render/text/glyph_services.h"

namespace {

GlyphDrawTargetFn g_drawTargetFn = nullptr;

}  // namespace

void r_SetGlyphDrawTargetFn(GlyphDrawTargetFn function) { g_drawTargetFn = function; }

IGlyphDrawTarget* r_GetGlyphDrawTarget(IQVDrawPrim* drawPrim) {
    return drawPrim && g_drawTargetFn ? g_drawTargetFn(drawPrim) : nullptr;
}

CGlyphQuadBatch::CGlyphQuadBatch(IGlyphDrawTarget& target, CTextureHandle* texture)
    : target_(target), texture_(texture) {
    r_AddRefGlyphTexture(texture_);
}

CGlyphQuadBatch::~CGlyphQuadBatch() {
    Flush();
    r_ReleaseGlyphTexture(texture_);
}

GlyphQuad* CGlyphQuadBatch::Next() {
    if (count_ == kGlyphQuadsPerBatch) Flush();
    return &quads_[count_++];
}

void CGlyphQuadBatch::Drop() {
    if (count_ > 0) --count_;
}

void CGlyphQuadBatch::Flush() {
    if (count_ == 0) return;
    target_.SetTextureHandle(texture_);
    target_.DrawTexturedQuads(quads_[0].vertices, count_);
    target_.SetTextureHandle(nullptr);
    count_ = 0;
}
