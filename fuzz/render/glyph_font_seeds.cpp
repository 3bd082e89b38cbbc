// Writes the seed corpus of fuzz_glyph_font: BDF and TrueType fonts of the
// family the fuzzer asks for, regular and bold, with glyphs above, below and
// beside the pen; each below 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/font/bdf_writer.h"
#include "tools/font/ttf_writer.h"

// Describes small fonts as bitmap rows or outline boxes, derives variants by copying and editing
// them, and writes them as BDF and TrueType seeds. All share the family name the fuzzer puts in
// its font description, so the family must change in both places together. A writer error, a font
// of 8192 bytes or more, or a failed write ends the run with 1.
static int WriteSeeds(const std::string& folder) {
    BdfFont regular;
    regular.family = "Qv Fuzz";
    regular.ascent = 6;
    regular.descent = 2;
    regular.defaultChar = '?';
    // The variants below edit glyphs by index, so A, i and g must stay first. The g starts 2 rows
    // below the baseline, and 0xE9 starts left of the pen and is 9 rows high, 3 above the ascent
    // of 6.
    regular.glyphs = {
        {'A', 6, 0, 0, {".##.", "#..#", "####", "#..#", "#..#"}},
        {'i', 3, 1, 0, {"#", ".", "#", "#"}},
        {'g', 5, 0, -2, {".###", "#..#", ".###", "...#", "###."}},
        {' ', 4, 0, 0, {}},
        {'?', 5, 0, 0, {"###", "..#", ".#.", "...", ".#."}},
        {0xE9, 5, -1, 0, {"..#.", ".#..", "####", "#...", ".###", "#...", "####", "....", "...."}},
    };
    BdfFont bold = regular;
    bold.bold = true;
    bold.italic = true;
    // Not a character code, unlike the '?' of the regular font.
    bold.defaultChar = -1;
    bold.glyphs[0].rows = {"####", "#..#", "####", "#..#", "####"};
    BdfFont tall = regular;
    tall.ascent = 12;
    tall.descent = 1;
    // The one-pixel-wide i now lies wholly left of the pen, and the 5 rows of g cover -6 to -2,
    // past the descent of 1.
    tall.glyphs[1].xOffset = -3;
    tall.glyphs[2].yOffset = -6;
    const std::pair<const char*, BdfFont> seeds[] = {{"regular", regular}, {"bold_italic", bold}, {"tall", tall}};
    for (const auto& [name, font] : seeds) {
        std::string text;
        std::string error;
        if (!bdf_WriteFont(font, &text, &error) || text.size() >= 8192 ||
            !fuzz_WriteSeedFile(folder, std::string(name) + ".bdf", std::vector<std::uint8_t>(text.begin(), text.end()))) {
            std::fprintf(stderr, "seed_glyph_font: cannot write %s: %s\n", name, error.c_str());
            return 1;
        }
    }
    TtfFont outline;
    outline.family = "Qv Fuzz";
    outline.notdef = {0, 400, {{50, 0, 350, 500}}};
    // Each box is left, bottom, right, top. The i has two, stem and dot, g reaches down to -150,
    // and the space has none.
    outline.glyphs = {{'A', 500, {{100, 0, 400, 500}}}, {'g', 350, {{0, -150, 300, 250}}},
                      {'i', 200, {{50, 0, 150, 300}, {50, 400, 150, 500}}}, {' ', 250, {}},
                      {0xE9, 300, {{0, 0, 250, 400}, {100, 600, 200, 900}}}};
    TtfFont headerOnly = outline;
    headerOnly.withOS2 = false;
    headerOnly.bold = true;
    const std::pair<const char*, TtfFont> outlines[] = {{"outline", outline}, {"header_cell_bold", headerOnly}};
    for (const auto& [name, font] : outlines) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ttf_WriteFont(font, &bytes, &error) || bytes.size() >= 8192 ||
            !fuzz_WriteSeedFile(folder, std::string(name) + ".ttf", bytes)) {
            std::fprintf(stderr, "seed_glyph_font: cannot write %s: %s\n", name, error.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
