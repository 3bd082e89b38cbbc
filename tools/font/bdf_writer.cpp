/*
 * Turns a BdfFont into the text of a BDF file in two passes over the glyphs. The first pass checks
 * codes and rows and gathers the box around all inked bitmaps; the second writes the glyph
 * records. The box has to come first because the header, written before any glyph, states it. The
 * text is built in a local string and handed over at the end, so a caller sees either a whole font
 * or an empty string.
 */
#include "tools/font/bdf_writer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The family goes into the dash-separated FONT name and into a quoted property, so a dash or a
// quote would shift the fields after it. The cast keeps bytes from 0x80 up usable: as a signed
// char they would be negative and count as control characters.
bool UsableFamily(const std::string& family) {
    if (family.empty()) return false;
    return std::none_of(family.begin(), family.end(), [](char c) {
        return c == '-' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// Takes numbers only. Text of unbounded length, such as the family, is joined on by the callers,
// because the line is cut at 127 characters. Arguments the format doesn't use are ignored.
std::string Format(const char* format, long long a, long long b = 0, long long c = 0, long long d = 0) {
    char line[128];
    std::snprintf(line, sizeof(line), format, a, b, c, d);
    return line;
}

// Checks the rows; their width goes to *width.
bool CheckRows(const BdfGlyph& glyph, std::size_t* width, std::string* error) {
    *width = glyph.rows.empty() ? 0 : glyph.rows.front().size();
    for (const std::string& row : glyph.rows) {
        if (row.size() != *width) return Fail(error, "rows of mixed length in glyph " + std::to_string(glyph.code));
        if (row.find_first_not_of("#.") != std::string::npos) {
            return Fail(error, "a row of glyph " + std::to_string(glyph.code) + " holds more than '#' and '.'");
        }
    }
    return true;
}

// One row as hexadecimal bytes, the leftmost pixel in the top bit.
std::string HexRow(const std::string& row) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // A row is padded with blank pixels to whole bytes. For example "#.#......#" is ten pixels
    // wide: the first eight give A0, the last two give 40, and the result is "A040".
    for (std::size_t start = 0; start < row.size(); start += 8) {
        unsigned byte = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            if (start + bit < row.size() && row[start + bit] == '#') byte |= 0x80u >> bit;
        }
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

}  // namespace

bool bdf_WriteFont(const BdfFont& font, std::string* text, std::string* error) {
    if (!text) return Fail(error, "no output");
    text->clear();
    if (!UsableFamily(font.family)) return Fail(error, "the family name cannot be written");
    // Summed in 64 bits, since two large 32-bit values could overflow. A positive cell is also
    // what makes the SWIDTH division below possible.
    const long long cell = static_cast<long long>(font.ascent) + font.descent;
    if (font.ascent < 0 || font.descent < 0 || cell <= 0) return Fail(error, "the cell has no height");

    std::set<std::uint32_t> codes;
    long long minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const BdfGlyph& glyph : font.glyphs) {
        if (glyph.code > 0x10FFFFu) return Fail(error, "code " + std::to_string(glyph.code) + " is past U+10FFFF");
        if (!codes.insert(glyph.code).second) return Fail(error, "code " + std::to_string(glyph.code) + " given twice");
        std::size_t width = 0;
        if (!CheckRows(glyph, &width, error)) return false;
        // A blank glyph leaves the bounding box alone, but its code is already recorded, so it can
        // still be the default character.
        if (width == 0 || glyph.rows.empty()) continue;
        const long long left = glyph.xOffset;
        const long long bottom = glyph.yOffset;
        const long long right = left + static_cast<long long>(width);
        const long long top = bottom + static_cast<long long>(glyph.rows.size());
        // The first inked glyph sets the box instead of widening the zeros. With one glyph at
        // offset 2 and 5 pixels wide, the box runs from 2 to 7, not from 0.
        minX = any ? std::min(minX, left) : left;
        minY = any ? std::min(minY, bottom) : bottom;
        maxX = any ? std::max(maxX, right) : right;
        maxY = any ? std::max(maxY, top) : top;
        any = true;
    }
    if (font.defaultChar >= 0 && !codes.count(static_cast<std::uint32_t>(font.defaultChar))) {
        return Fail(error, "the default character is not among the glyphs");
    }

    const char* const weight = font.bold ? "Bold" : "Medium";
    const char* const slant = font.italic ? "I" : "R";
    std::string out = "STARTFONT 2.1\n";
    // The name ends with the pixel size and ten times that number: a cell of 16 gives
    // "16-160-75-75".
    out += "FONT -QV-" + font.family + "-" + weight + "-" + slant + "-Normal--" +
           Format("%lld-%lld-75-75-P-0-ISO10646-1\n", cell, cell * 10);
    out += Format("SIZE %lld 75 75\n", cell);
    out += Format("FONTBOUNDINGBOX %lld %lld %lld %lld\n", maxX - minX, maxY - minY, minX, minY);
    // Must equal the number of property lines below: eight fixed ones, and DEFAULT_CHAR when there
    // is one.
    out += Format("STARTPROPERTIES %lld\n", font.defaultChar >= 0 ? 9 : 8);
    out += "FAMILY_NAME \"" + font.family + "\"\n";
    out += std::string("WEIGHT_NAME \"") + weight + "\"\n";
    out += std::string("SLANT \"") + slant + "\"\n";
    out += Format("PIXEL_SIZE %lld\n", cell);
    out += Format("FONT_ASCENT %lld\n", font.ascent);
    out += Format("FONT_DESCENT %lld\n", font.descent);
    out += "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n";
    if (font.defaultChar >= 0) out += Format("DEFAULT_CHAR %lld\n", font.defaultChar);
    out += "ENDPROPERTIES\n";
    out += Format("CHARS %lld\n", static_cast<long long>(font.glyphs.size()));
    for (const BdfGlyph& glyph : font.glyphs) {
        const std::size_t width = glyph.rows.empty() ? 0 : glyph.rows.front().size();
        // Rows of no width count as no rows, so BBX and the number of bitmap lines agree.
        const std::size_t height = width == 0 ? 0 : glyph.rows.size();
        out += Format("STARTCHAR U+%04llX\n", glyph.code);
        out += Format("ENCODING %lld\n", glyph.code);
        // The advance in thousandths of the cell, rounded toward zero: 8 pixels in a cell of 16
        // give 500.
        out += Format("SWIDTH %lld 0\n", static_cast<long long>(glyph.advance) * 1000 / cell);
        out += Format("DWIDTH %lld 0\n", glyph.advance);
        out += Format("BBX %lld %lld %lld %lld\n", static_cast<long long>(width), static_cast<long long>(height),
                      glyph.xOffset, glyph.yOffset);
        out += "BITMAP\n";
        for (std::size_t row = 0; row < height; ++row) out += HexRow(glyph.rows[row]) + "\n";
        out += "ENDCHAR\n";
    }
    out += "ENDFONT\n";
    *text = std::move(out);
    return true;
}
