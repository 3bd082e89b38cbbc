/*
 * Walks characters, finds a pen position for each and lets a callable build its quad in a batch
 * bound to the glyph set's texture. Laid-out strings take their positions from the layout records,
 * while loose text is placed on the fly from glyph advances and the line height. The four entry
 * points differ in which walk they use and whether the quad builder clips.
 */
#include "render/text/text_render.h"

#include "render/text/glyph_draw.h"
#include "render/text/glyph_quads.h"
#include "render/text/glyph_set.h"
#include "render/text/text_string.h"

namespace {

// build(glyph, pen, quad) -> whether the quad was made.
template <class Build>
void DrawLaidOut(const CTextString& string, IGlyphDrawTarget& target, Build build) {
    CGlyphQuadBatch batch(target, string.GetGlyphSet()->GetTexture());
    const TextLayoutRecord* const records = string.GetRecords();
    for (std::uint32_t i = 0; i < string.GetLength(); ++i) {
        const TextLayoutRecord& record = records[i];
        // Layout hides line feeds and the spaces it broke lines at, so these take no quad.
        if (!record.visible || !record.glyph) continue;
        const GlyphPen pen{static_cast<float>(record.x), static_cast<float>(record.y)};
        // The batch hands out the quad before it is known to be needed; a builder that returns
        // false, as the clipped one can, has it dropped again.
        if (!build(*record.glyph, pen, batch.Next())) batch.Drop();
    }
}

template <class Build>
void DrawUnlaid(const CGlyphSet& set, const char16_t* text, IGlyphDrawTarget& target, Build build) {
    CGlyphQuadBatch batch(target, set.GetTexture());
    std::int64_t x = 0;
    std::int64_t y = 0;
    // A null text draws nothing, like an empty one.
    for (const char16_t* at = text; at && *at; ++at) {
        if (*at == u'\n') {
            // With a line height of 20, the B of "A\nB" starts at (0, 20).
            x = 0;
            y += set.GetLineHeight();
            continue;
        }
        const GlyphRecord* const glyph = set.FindGlyph(*at);
        // A character without a glyph leaves no gap, since the pen does not move.
        if (!glyph) continue;
        if (!build(*glyph, GlyphPen{static_cast<float>(x), static_cast<float>(y)}, batch.Next())) batch.Drop();
        // The pen advances even when the quad was dropped, so clipping one glyph does not shift
        // those after it.
        x += glyph->advance;
    }
}

}  // namespace

void r_RenderString(const CTextString& string, IGlyphDrawTarget& target, const TextDrawParams& params) {
    // One offset from the whole string's extents serves all its glyphs, so the anchor moves the
    // text as a block.
    const QVFloatPt offset = r_ComputeAnchorOffset(string.GetExtents(), params.anchor, params.snap);
    DrawLaidOut(string, target, [&](const GlyphRecord& glyph, GlyphPen pen, GlyphQuad* quad) {
        r_BuildGlyphQuad(glyph, pen, offset, params.position, params.xAxis, params.yAxis, params.extentFactors,
                         params.colour, quad);
        return true;
    });
}

void r_RenderStringClipped(const CTextString& string, IGlyphDrawTarget& target, const QVRect& clip,
                           const TextDrawParams& params) {
    const QVFloatPt offset = r_ComputeAnchorOffset(string.GetExtents(), params.anchor, params.snap);
    DrawLaidOut(string, target, [&](const GlyphRecord& glyph, GlyphPen pen, GlyphQuad* quad) {
        return r_BuildClippedGlyphQuad(glyph, pen, offset, params.position, clip, params.colour, quad);
    });
}

void r_RenderText(const CGlyphSet& set, const char16_t* text, IGlyphDrawTarget& target,
                  const TextDrawParams& params) {
    DrawUnlaid(set, text, target, [&](const GlyphRecord& glyph, GlyphPen pen, GlyphQuad* quad) {
        // The anchor is ignored: loose text has no computed extents to take a share of.
        r_BuildGlyphQuad(glyph, pen, QVFloatPt{0.0f, 0.0f}, params.position, params.xAxis, params.yAxis,
                         params.extentFactors, params.colour, quad);
        return true;
    });
}

void r_RenderTextClipped(const CGlyphSet& set, const char16_t* text, IGlyphDrawTarget& target, const QVRect& clip,
                         const TextDrawParams& params) {
    DrawUnlaid(set, text, target, [&](const GlyphRecord& glyph, GlyphPen pen, GlyphQuad* quad) {
        return r_BuildClippedGlyphQuad(glyph, pen, QVFloatPt{0.0f, 0.0f}, params.position, clip, params.colour, quad);
    });
}
