// Glyph quads in screen pixels: four textured vertices per glyph, top-left,
// top-right, bottom-right, bottom-left, as the draw-prim draws them.
#pragma once

#include <cstdint>

#include "qv_texture_string.h"

struct GlyphRecord;

// The draw-prim's textured vertex.
struct GlyphVertex {
    float x;
    float y;
    float z;  // always 1
    std::uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(GlyphVertex) == 24, "the textured vertex is 24 bytes");

struct GlyphQuad {
    GlyphVertex vertices[4];
};

// Where a glyph's pen stands, in the string's pixels.
struct GlyphPen {
    float x = 0.0f;
    float y = 0.0f;
};

// The anchor as a share of the extents, whole pixels when snapped (rounded down).
QVFloatPt r_ComputeAnchorOffset(const QVRect& extents, QVFloatPt anchor, bool snap);

// The glyph's box centred along the axes, its half extents scaled by the
// extent factors. The top and left edges move half a pixel out, so that
// texels land on pixels the way the device samples them.
void r_BuildGlyphQuad(const GlyphRecord& glyph, GlyphPen pen, QVFloatPt anchorOffset, QVFloatPt position,
                      QVFloatPt xAxis, QVFloatPt yAxis, QVFloatPt extentFactors, std::uint32_t colour,
                      GlyphQuad* quad);

// The glyph's box cut by the clip rectangle, its texture coordinates cut in
// the same proportion. False, with no quad, when nothing of it is inside
// (or the box or the cut is empty).
bool r_BuildClippedGlyphQuad(const GlyphRecord& glyph, GlyphPen pen, QVFloatPt anchorOffset, QVFloatPt position,
                             const QVRect& clip, std::uint32_t colour, GlyphQuad* quad);
