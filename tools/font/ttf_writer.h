// Writes small TrueType fonts for tests: every glyph is a set of rectangles
// in font units, so at a size where units fall on whole pixels the tests
// know each pixel FreeType will ink. Only the tables a rasterizer needs are
// written (no hinting instructions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TtfBox {
    std::int16_t left = 0;  // font units, y up from the baseline
    std::int16_t bottom = 0;
    std::int16_t right = 0;
    std::int16_t top = 0;
};

struct TtfGlyph {
    std::uint16_t code = 0;  // Unicode (ignored for the default glyph)
    std::uint16_t advance = 0;
    std::vector<TtfBox> boxes;  // none: a blank glyph
};

struct TtfFont {
    std::string family = "Test Outline";
    bool bold = false;
    bool italic = false;
    std::uint16_t unitsPerEm = 1000;
    // The cell as the OS/2 table gives it; without that table the
    // horizontal header's ascender and descender (below 0) give it.
    bool withOS2 = true;
    std::uint16_t winAscent = 800;
    std::uint16_t winDescent = 200;
    std::int16_t ascender = 750;
    std::int16_t descender = -250;
    TtfGlyph notdef;  // glyph 0
    std::vector<TtfGlyph> glyphs;
};

// The font file. False, with a reason, for an empty family, codes given
// twice or 0xFFFF, a box turned inside out or no units per em.
bool ttf_WriteFont(const TtfFont& font, std::vector<std::uint8_t>* bytes, std::string* error);
