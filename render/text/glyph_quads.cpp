/*
 * Turns a glyph's box, the pen and the string's anchor into four screen vertices with texture
 * coordinates. The anchor offset is computed from the string's extents and then handed to either
 * builder. One builder places the glyph along two axes with scaling; the other takes no axes or
 * scaling and cuts the box by a clip rectangle.
 */
#include "render/text/glyph_quads.h"

#include <algorithm>
#include <cmath>

#include "render/text/glyph_set.h"

namespace {

constexpr float kHalfPixel = 0.5f;

void SetVertex(GlyphVertex* vertex, float x, float y, std::uint32_t colour, float u, float v) {
    *vertex = GlyphVertex{x, y, 1.0f, colour, u, v};
}

}  // namespace

// Extents 101 wide with an anchor of 0.5 give 50.5, or 50 when snapped. Floor rounds towards minus
// infinity, so -50.5 becomes -51.
QVFloatPt r_ComputeAnchorOffset(const QVRect& extents, QVFloatPt anchor, bool snap) {
    QVFloatPt offset{static_cast<float>(extents.right - extents.left) * anchor.x,
                     static_cast<float>(extents.bottom - extents.top) * anchor.y};
    if (snap) {
        offset.x = std::floor(offset.x);
        offset.y = std::floor(offset.y);
    }
    return offset;
}

void r_BuildGlyphQuad(const GlyphRecord& glyph, GlyphPen pen, QVFloatPt anchorOffset, QVFloatPt position,
                      QVFloatPt xAxis, QVFloatPt yAxis, QVFloatPt extentFactors, std::uint32_t colour,
                      GlyphQuad* quad) {
    const float width = static_cast<float>(glyph.Width());
    const float height = static_cast<float>(glyph.Height());
    // The centre is found in the string's own pixels first: pen 10, left 2, width 8 and no anchor
    // offset give 16. The axes then turn it about the string's origin, and the position is added
    // last so that it is not turned too.
    const float cx = pen.x + static_cast<float>(glyph.left) - anchorOffset.x + width / 2;
    const float cy = pen.y + static_cast<float>(glyph.top) - anchorOffset.y + height / 2;
    const float x = xAxis.x * cx + yAxis.x * cy + position.x;
    const float y = xAxis.y * cx + yAxis.y * cy + position.y;
    // Half extents are summed over both axes. With axes (1, 0) and (0, 1) and factors of 1, an 8
    // by 12 glyph gives 4 and 6.
    const float hx = extentFactors.x * (width / 2 * xAxis.x) + extentFactors.y * (height / 2 * yAxis.x);
    const float hy = extentFactors.x * (width / 2 * xAxis.y) + extentFactors.y * (height / 2 * yAxis.y);
    const float u = glyph.u;
    const float v = glyph.v;
    const float du = glyph.textureWidth;
    const float dv = glyph.textureHeight;
    // With centre 16 and half width 4 the edges are 11.5 and 20: only left and top move, while the
    // texture coordinates still span the whole glyph.
    SetVertex(&quad->vertices[0], x - hx - kHalfPixel, y - hy - kHalfPixel, colour, u, v);
    SetVertex(&quad->vertices[1], x + hx, y - hy - kHalfPixel, colour, u + du, v);
    SetVertex(&quad->vertices[2], x + hx, y + hy, colour, u + du, v + dv);
    SetVertex(&quad->vertices[3], x - hx - kHalfPixel, y + hy, colour, u, v + dv);
}

// Writes the quad only on success, so after false the caller's slot holds what it held before.
bool r_BuildClippedGlyphQuad(const GlyphRecord& glyph, GlyphPen pen, QVFloatPt anchorOffset, QVFloatPt position,
                             const QVRect& clip, std::uint32_t colour, GlyphQuad* quad) {
    const float left = pen.x + static_cast<float>(glyph.left) - anchorOffset.x + position.x;
    const float top = pen.y + static_cast<float>(glyph.top) - anchorOffset.y + position.y;
    const float right = left + static_cast<float>(glyph.Width());
    const float bottom = top + static_cast<float>(glyph.Height());
    const auto clipLeft = static_cast<float>(clip.left);
    const auto clipTop = static_cast<float>(clip.top);
    const auto clipRight = static_cast<float>(clip.right);
    const auto clipBottom = static_cast<float>(clip.bottom);
    // Boxes that merely touch the clip rectangle's edge count as outside, since no area is shared.
    if (left >= clipRight || top >= clipBottom || right <= clipLeft || bottom <= clipTop) return false;
    // An empty box has no proportions to cut its texture by, and an empty
    // cut (a clip rectangle turned inside out) nothing to draw.
    if (right <= left || bottom <= top) return false;
    const float cutLeft = std::max(left, clipLeft);
    const float cutTop = std::max(top, clipTop);
    const float cutRight = std::min(right, clipRight);
    const float cutBottom = std::min(bottom, clipBottom);
    if (cutRight <= cutLeft || cutBottom <= cutTop) return false;
    // The share cut off the box is cut off the texture: a box from 10 to 20 clipped at 15 with u
    // 0.5 and texture width 0.1 starts at 0.5 + 0.1 * 5 / 10 = 0.55. The divisors are above zero
    // because empty boxes have already returned.
    const float uLeft = glyph.u + glyph.textureWidth * (cutLeft - left) / (right - left);
    const float uRight = glyph.u + glyph.textureWidth * (cutRight - left) / (right - left);
    const float vTop = glyph.v + glyph.textureHeight * (cutTop - top) / (bottom - top);
    const float vBottom = glyph.v + glyph.textureHeight * (cutBottom - top) / (bottom - top);
    // The half pixel is applied after the cut, so the proportions above come from the unshifted
    // edges.
    SetVertex(&quad->vertices[0], cutLeft - kHalfPixel, cutTop - kHalfPixel, colour, uLeft, vTop);
    SetVertex(&quad->vertices[1], cutRight, cutTop - kHalfPixel, colour, uRight, vTop);
    SetVertex(&quad->vertices[2], cutRight, cutBottom, colour, uRight, vBottom);
    SetVertex(&quad->vertices[3], cutLeft - kHalfPixel, cutBottom, colour, uLeft, vBottom);
    return true;
}
