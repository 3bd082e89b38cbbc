// Writes BDF bitmap fonts, a text format FreeType reads, for tests and fuzz
// seeds: every glyph is drawn as rows of '#' (ink) and '.' (blank), so a test
// knows each pixel a font will give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BdfGlyph {
    std::uint32_t code = 0;         // Unicode
    std::int32_t advance = 0;       // pen movement in pixels
    std::int32_t xOffset = 0;       // the bitmap's left edge right of the pen
    std::int32_t yOffset = 0;       // its bottom row above the baseline
    std::vector<std::string> rows;  // top row first, all of one length
};

struct BdfFont {
    std::string family = "Test Face";
    bool bold = false;
    bool italic = false;
    std::int32_t ascent = 0;   // cell above the baseline
    std::int32_t descent = 0;  // and below it
    // The code of the glyph that stands for characters the font lacks, or
    // -1 to name none (the reader then takes the first glyph).
    std::int64_t defaultChar = -1;
    std::vector<BdfGlyph> glyphs;
};

// The font file's text. False, with a reason, for a family the format cannot
// carry (empty, or with '-', '"' or a control character), a cell of no
// height, a code given twice or above U+10FFFF, a default character that is
// not among the glyphs, or rows of mixed length or other characters.
bool bdf_WriteFont(const BdfFont& font, std::string* text, std::string* error);
