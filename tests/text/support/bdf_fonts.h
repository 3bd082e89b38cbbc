// The BDF fixture fonts of the glyph-seam tests: a small bitmap face whose
// every pixel the tests know.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/font/bdf_writer.h"

namespace text_test {

inline constexpr const char* kBitmapFamily = "Qv Test Bitmap";

// Cell 8 (ascent 6, descent 2). 'A' 4 x 5 on the baseline advancing 6; 'i'
// one column right of the pen advancing 3; 'g' dropping below the baseline;
// a blank space advancing 4; '?' stands for what the face lacks.
inline BdfFont BitmapFont(bool bold = false) {
    BdfFont font;
    font.family = kBitmapFamily;
    font.bold = bold;
    font.ascent = 6;
    font.descent = 2;
    font.defaultChar = '?';
    font.glyphs = {
        {'A', 6, 0, 0, {".##.", "#..#", "####", "#..#", "#..#"}},
        {'i', 3, 1, 0, {"#", ".", "#", "#"}},
        {'g', 5, 0, -2, {".###", "#..#", ".###", "...#", "###."}},
        {' ', 4, 0, 0, {}},
        {'?', 5, 0, 0, {"###", "..#", ".#.", "...", ".#."}},
    };
    if (bold) font.glyphs[0].rows = {"####", "#..#", "####", "#..#", "####"};
    return font;
}

inline std::string BdfText(const BdfFont& font) {
    std::string text;
    std::string error;
    EXPECT_TRUE(bdf_WriteFont(font, &text, &error)) << error;
    return text;
}

// The glyph's inked pixels in its cell: (x, y) from the cell's top-left.
inline std::vector<std::pair<int, int>> InkInCell(const BdfFont& font, const BdfGlyph& glyph) {
    std::vector<std::pair<int, int>> ink;
    const int top = font.ascent - (glyph.yOffset + static_cast<int>(glyph.rows.size()));
    for (std::size_t row = 0; row < glyph.rows.size(); ++row) {
        for (std::size_t column = 0; column < glyph.rows[row].size(); ++column) {
            if (glyph.rows[row][column] == '#') {
                ink.emplace_back(glyph.xOffset + static_cast<int>(column), top + static_cast<int>(row));
            }
        }
    }
    return ink;
}

inline const BdfGlyph& GlyphOf(const BdfFont& font, char code) {
    for (const BdfGlyph& glyph : font.glyphs) {
        if (glyph.code == static_cast<std::uint32_t>(code)) return glyph;
    }
    ADD_FAILURE() << "no glyph " << code;
    return font.glyphs.front();
}

}  // namespace text_test
