// Drawing text as glyph quads: a laid-out string, or other text over a
// string's glyphs, with or without a clip rectangle.
#pragma once

#include <cstdint>

#include "qv_texture_string.h"

class CGlyphSet;
class CTextString;
class IGlyphDrawTarget;

// Where and how a string or text is drawn.
struct TextDrawParams {
    QVFloatPt position = {0.0f, 0.0f};
    std::uint32_t colour = 0xFFFFFFFFu;
    QVFloatPt anchor = {0.0f, 0.0f};  // a share of the string's extents
    QVFloatPt xAxis = {1.0f, 0.0f};
    QVFloatPt yAxis = {0.0f, 1.0f};
    QVFloatPt extentFactors = {1.0f, 1.0f};
    bool snap = false;  // the anchor offset in whole pixels
};

// The visible characters at their layout places. The string has a glyph set.
void r_RenderString(const CTextString& string, IGlyphDrawTarget& target, const TextDrawParams& params);
// The same cut by the clip rectangle; no axes or extent factors.
void r_RenderStringClipped(const CTextString& string, IGlyphDrawTarget& target, const QVRect& clip,
                           const TextDrawParams& params);
// Other text over the set's glyphs, from (0, 0) with no anchor: line feeds
// start new lines, characters the set lacks are left out, nothing wraps.
void r_RenderText(const CGlyphSet& set, const char16_t* text, IGlyphDrawTarget& target,
                  const TextDrawParams& params);
void r_RenderTextClipped(const CGlyphSet& set, const char16_t* text, IGlyphDrawTarget& target, const QVRect& clip,
                         const TextDrawParams& params);
