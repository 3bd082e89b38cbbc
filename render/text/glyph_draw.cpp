/*
 * Carries glyph quads from the text code to the draw-prim. A batch collects quads and, when full,
 * flushed or destroyed, sends them to a draw target, which passes them on in the draw-prim's own
 * vertex type. The target is looked up through an installed function, so another one can take its
 * place.
 */
#include "render/text/glyph_draw.h"

#include <cstring>

#include "qv_draw_prim.h"
#include "render/text/glyph_services.h"

namespace {

GlyphDrawTargetFn g_drawTargetFn = nullptr;

// The quads are copied as raw bytes, which needs both vertex types to be the same size.
static_assert(sizeof(GlyphVertex) == sizeof(QVDrawPrimTexVertex));

class CDrawPrimGlyphTarget final : public IGlyphDrawTarget {
public:
    IQVDrawPrim* drawPrim = nullptr;

    QVResult SetTextureHandle(CTextureHandle* texture) override { return drawPrim->SetTextureHandle(texture); }
    QVResult SetBlendMode(std::int32_t mode) override { return drawPrim->SetBlendMode(mode); }
    QVResult DrawTexturedQuads(const GlyphVertex* vertices, std::uint32_t quadCount) override {
        // An empty request still reaches the draw-prim, so its result is the one returned.
        if (!vertices || quadCount == 0) return drawPrim->DrawTexturedQuads(nullptr, 0);
        QVResult result = QV_OK;
        // 150 quads go out as 64, 64 and 22; the first failing draw ends the loop and its result
        // is returned.
        while (quadCount > 0 && result == QV_OK) {
            const std::uint32_t quads = quadCount < kGlyphQuadsPerBatch ? quadCount : kGlyphQuadsPerBatch;
            std::memcpy(batch_, vertices, std::size_t{quads} * 4 * sizeof(GlyphVertex));
            result = drawPrim->DrawTexturedQuads(batch_, quads);
            vertices += std::size_t{quads} * 4;
            quadCount -= quads;
        }
        return result;
    }

private:
    QVDrawPrimTexVertex batch_[kGlyphQuadsPerBatch * 4];
};

}  // namespace

// One static object serves every caller, so a call redirects the targets returned earlier to the
// new draw-prim.
IGlyphDrawTarget* r_DrawPrimGlyphTarget(IQVDrawPrim* drawPrim) {
    static CDrawPrimGlyphTarget target;
    target.drawPrim = drawPrim;
    return drawPrim ? &target : nullptr;
}

void r_SetGlyphDrawTargetFn(GlyphDrawTargetFn function) { g_drawTargetFn = function; }

IGlyphDrawTarget* r_GetGlyphDrawTarget(IQVDrawPrim* drawPrim) {
    return drawPrim && g_drawTargetFn ? g_drawTargetFn(drawPrim) : nullptr;
}

CGlyphQuadBatch::CGlyphQuadBatch(IGlyphDrawTarget& target, CTextureHandle* texture)
    : target_(target), texture_(texture) {
    r_AddRefGlyphTexture(texture_);
}

CGlyphQuadBatch::~CGlyphQuadBatch() {
    // The last quads need the texture, so they are drawn before its reference goes.
    Flush();
    r_ReleaseGlyphTexture(texture_);
}

// The slot counts as used at once: the caller must fill it or call Drop, or stale vertices get
// drawn. Filling has to finish before the following Next, which may draw and reuse the slots.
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
