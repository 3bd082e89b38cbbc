// Outline faces through the glyph seam, on TrueType fonts of rectangles the
// test writes: at 20 pixels for a 1000-unit cell, 50 units are one pixel, so
// every edge falls on a pixel boundary and the ink is known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/text/glyph_set.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"
#include "text/support/glyph_fakes.h"
#include "tools/font/ttf_writer.h"

namespace {

// Install and Open meet through this name; a test that needs several separate families adds a
// number to it.
constexpr const char* kFamily = "Qv Test Outline";

using Ink = std::set<std::pair<int, int>>;

// Units per em 1000, cell 800 + 200. 'A' is 6 x 10 pixels two right of the
// pen; 'g' drops 3 below the baseline; 'E' rises 18 above it, past the
// 16-pixel ascent; a blank space; the default glyph is 6 x 10 one right.
TtfFont OutlineFont() {
    // Boxes are left, bottom, right, top in font units, after the code and the advance. Tests pick
    // glyphs by position (0 is 'A', 1 is 'g', 4 is 'T'), so a new glyph belongs at the end.
    TtfFont font;
    font.family = kFamily;
    font.notdef = {0, 400, {{50, 0, 350, 500}}};
    font.glyphs = {
        {'A', 500, {{100, 0, 400, 500}}},
        {'g', 350, {{0, -150, 300, 250}}},
        {'E', 250, {{0, 0, 200, 900}}},
        {' ', 250, {}},
        {'T', 400, {{0, 450, 400, 500}, {150, 0, 250, 450}}},
    };
    return font;
}

// The pixels of a box at 20 pixels, in a cell whose baseline is 16 down.
Ink BoxInk(const TtfBox& box, int penX = 0) {
    Ink ink;
    // Rows count downwards while font units count upwards, so the top edge gives the first row.
    // 'g' runs from 250 to -150: rows 16 - 5 = 11 up to, but not including, 16 + 3 = 19. The
    // divisions are exact only for multiples of 50.
    for (int y = 16 - box.top / 50; y < 16 - box.bottom / 50; ++y) {
        for (int x = penX + box.left / 50; x < penX + box.right / 50; ++x) ink.insert({x, y});
    }
    return ink;
}

// The rasterizer is reached by reference and outlives the test, so fonts left installed would be
// seen by the next one.
class GlyphOutlineTest : public ::testing::Test {
protected:
    GlyphOutlineTest() { glyph_UseEmptyFontConfig(); }
    // The body runs before the members are destroyed, so the font files are still on disk when
    // they are uninstalled.
    ~GlyphOutlineTest() override {
        for (const std::string& path : installed_) seam.RemoveFontFile(path.c_str());
    }

    // A failed ASSERT leaves only this helper, not the calling test, which is why callers check
    // what Open returns. A path is remembered only once its installation succeeded.
    void Install(const TtfFont& font, const std::string& name) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(ttf_WriteFont(font, &bytes, &error)) << error;
        const std::string path = temp.Disk(name);
        test_bytes::WriteDisk(path, bytes);
        ASSERT_TRUE(seam.InstallFontFile(path.c_str())) << name;
        installed_.push_back(path);
    }

    std::unique_ptr<IGlyphFont> Open(std::int32_t height = 20, bool bold = false, bool italic = false) {
        GlyphFontRequest request;
        request.face = kFamily;
        request.height = height;
        request.bold = bold;
        request.italic = italic;
        return seam.OpenFont(request);
    }

    // Coverage by pixel, the cell's top-left at (0, 0) of a 32 x 32 canvas.
    static std::vector<std::uint8_t> Draw(IGlyphFont& font, char16_t c, std::int32_t y = 0) {
        // One byte per pixel and no padding, so pixel (x, y) is at y * 32 + x, which Inked undoes.
        std::vector<std::uint8_t> pixels(32 * 32, 0);
        EXPECT_TRUE(font.DrawGlyph(c, 0, y, GlyphCanvas{pixels.data(), 32, 32, 32}));
        return pixels;
    }
    // The threshold picks the question: 1 takes pixels with any coverage, 128 those at least half
    // covered, 255 only full ones.
    static Ink Inked(const std::vector<std::uint8_t>& pixels, std::uint8_t least = 1) {
        Ink ink;
        for (int i = 0; i < 32 * 32; ++i) {
            if (pixels[i] >= least) ink.insert({i % 32, i / 32});
        }
        return ink;
    }

    TempFolder temp;
    IGlyphRasterizer& seam = glyph_GetRasterizer();

private:
    std::vector<std::string> installed_;
};

TEST_F(GlyphOutlineTest, TheCellIsTheRequestedHeightAndBoxesFallOnPixels) {
    Install(OutlineFont(), "outline.ttf");
    const std::unique_ptr<IGlyphFont> font = Open();
    ASSERT_NE(font, nullptr);
    const GlyphFontMetrics& metrics = font->GetMetrics();
    EXPECT_TRUE(metrics.outlines);
    EXPECT_EQ(metrics.ascent, 16);
    EXPECT_EQ(metrics.height, 20);

    struct Case {
        char16_t character;
        GlyphOutlineMetrics expected;
    };
    // Box width and height, left edge from the pen, top above the baseline, and advance, all in
    // pixels. For 'g': 300 / 50 = 6, 400 / 50 = 8, 0, 250 / 50 = 5 and 350 / 50 = 7.
    const Case cases[] = {
        {u'A', {6, 10, 2, 10, 10}},
        {u'g', {6, 8, 0, 5, 7}},
        {u'E', {4, 18, 0, 18, 5}},
        {u' ', {1, 1, 0, 0, 5}},  // no ink: a 1 x 1 box
        {0, {6, 10, 1, 10, 8}},   // the default character: glyph 0
    };
    for (const Case& c : cases) {
        GlyphOutlineMetrics got;
        ASSERT_TRUE(font->GetOutlineMetrics(c.character, &got)) << int(c.character);
        EXPECT_EQ((std::vector<long>{got.blackBoxX, got.blackBoxY, got.originX, got.originY, got.advance}),
                  (std::vector<long>{c.expected.blackBoxX, c.expected.blackBoxY, c.expected.originX,
                                     c.expected.originY, c.expected.advance}))
            << char(c.character);
    }
    GlyphOutlineMetrics missing;
    // Metrics fail for a character the font lacks, although drawing it falls back to glyph 0
    // below.
    EXPECT_FALSE(font->GetOutlineMetrics(u'Z', &missing));

    const TtfFont ttf = OutlineFont();
    EXPECT_EQ(Inked(Draw(*font, u'A')), BoxInk(ttf.glyphs[0].boxes[0]));
    // The same pixels at threshold 255 as at 1 means that no pixel is partly covered.
    EXPECT_EQ(Inked(Draw(*font, u'A'), 255), BoxInk(ttf.glyphs[0].boxes[0])) << "edges on pixels ink fully";
    EXPECT_EQ(Inked(Draw(*font, u'g')), BoxInk(ttf.glyphs[1].boxes[0]));
    // The bar fills row 6, columns 0 to 7, and the stem columns 3 and 4 from row 7 to 15; the
    // glyph is the union of both.
    Ink t = BoxInk(ttf.glyphs[4].boxes[0]);
    const Ink stem = BoxInk(ttf.glyphs[4].boxes[1]);
    t.insert(stem.begin(), stem.end());
    EXPECT_EQ(Inked(Draw(*font, u'T')), t);
    EXPECT_EQ(Inked(Draw(*font, u'Z')), BoxInk(ttf.notdef.boxes[0])) << "a missing character draws glyph 0";
    // 'E' reaches 2 pixels above the cell: drawn 2 lower it is whole.
    EXPECT_EQ(Inked(Draw(*font, u'E', 2)).size(), 4u * 18u);
}

TEST_F(GlyphOutlineTest, ScalesTheWinCellOrTheHorizontalHeaderToTheHeight) {
    struct Case {
        const char* what;
        bool withOS2;
        std::uint16_t winAscent;
        std::uint16_t winDescent;
        std::int32_t height;
        std::int32_t ascent;
        std::uint32_t boxWidth;  // of 'A', 300 units
    };
    // The scale is the height divided by the cell. 20 / 2000 makes 300 units 3 pixels and the
    // ascent 1600 / 100 = 16; 40 / 1000 gives 12 and 32. Without the table the cell is 750 + 250 =
    // 1000, so the ascent is 15.
    const Case cases[] = {
        {"a win cell of 2000 units at 20", true, 1600, 400, 20, 16, 3},
        {"a win cell of 1000 units at 40", true, 800, 200, 40, 32, 12},
        {"no OS/2 table: ascender 750, descender -250", false, 0, 0, 20, 15, 6},
    };
    int file = 0;
    for (const Case& c : cases) {
        TtfFont ttf = OutlineFont();
        // Fonts of earlier cases stay installed until the test ends, so each case needs its own
        // family or the request could match an older file.
        ttf.family = std::string(kFamily) + " " + std::to_string(file);
        ttf.withOS2 = c.withOS2;
        ttf.winAscent = c.winAscent;
        ttf.winDescent = c.winDescent;
        Install(ttf, "scaled" + std::to_string(file++) + ".ttf");
        GlyphFontRequest request;
        request.face = ttf.family.c_str();
        request.height = c.height;
        const std::unique_ptr<IGlyphFont> font = seam.OpenFont(request);
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(font->GetMetrics().ascent, c.ascent) << c.what;
        EXPECT_EQ(font->GetMetrics().height, c.height) << c.what;
        GlyphOutlineMetrics a;
        ASSERT_TRUE(font->GetOutlineMetrics(u'A', &a)) << c.what;
        EXPECT_EQ(a.blackBoxX, c.boxWidth) << c.what;
    }
}

TEST_F(GlyphOutlineTest, BoldAndItalicAreSynthesisedOnlyWhereTheFaceLacksThem) {
    Install(OutlineFont(), "regular.ttf");
    const std::unique_ptr<IGlyphFont> regular = Open();
    const std::unique_ptr<IGlyphFont> bold = Open(20, true);
    const std::unique_ptr<IGlyphFont> italic = Open(20, false, true);
    ASSERT_TRUE(regular && bold && italic);

    const Ink plain = Inked(Draw(*regular, u'A'), 255);
    // Any coverage counts for the bold glyph but only full coverage for the plain one, so soft
    // edges cannot break the comparison of the two sets.
    const Ink heavier = Inked(Draw(*bold, u'A'));
    EXPECT_TRUE(std::includes(heavier.begin(), heavier.end(), plain.begin(), plain.end()));
    EXPECT_GT(heavier.size(), plain.size());
    GlyphOutlineMetrics metrics;
    ASSERT_TRUE(bold->GetOutlineMetrics(u'A', &metrics));
    // The regular advance is 500 / 50 = 10, so emboldening has to widen it.
    EXPECT_GT(metrics.advance, 10);

    // Slanted: the top row starts further right than the bottom one.
    const Ink slanted = Inked(Draw(*italic, u'A'), 128);
    ASSERT_FALSE(slanted.empty());
    // Both starting values lie outside the 32-pixel canvas, so the first inked pixel replaces
    // them.
    int topRow = 99, bottomRow = -1;
    for (const auto& [x, y] : slanted) {
        topRow = std::min(topRow, y);
        bottomRow = std::max(bottomRow, y);
    }
    // Asked only for rows taken from the ink itself, so the 99 is never returned.
    const auto leftmost = [&](int row) {
        int left = 99;
        for (const auto& [x, y] : slanted) {
            if (y == row) left = std::min(left, x);
        }
        return left;
    };
    EXPECT_GT(leftmost(topRow), leftmost(bottomRow));

    // A bold face of the family is drawn as it is.
    TtfFont heavy = OutlineFont();
    heavy.bold = true;
    // Eight pixels wide with the advance left at 10: synthetic bold on top would add ink and widen
    // the advance, and both are checked. The regular face is still installed, so the bold request
    // has to choose between the two.
    heavy.glyphs[0].boxes = {{50, 0, 450, 500}};
    Install(heavy, "bold.ttf");
    const std::unique_ptr<IGlyphFont> real = Open(20, true);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(Inked(Draw(*real, u'A')), BoxInk(heavy.glyphs[0].boxes[0]));
    ASSERT_TRUE(real->GetOutlineMetrics(u'A', &metrics));
    EXPECT_EQ(metrics.advance, 10);
}

// Through a glyph set: the glyph that rises past the ascent lands whole in
// the texture.
TEST_F(GlyphOutlineTest, AGlyphAboveTheAscentReachesTheTextureWhole) {
    Install(OutlineFont(), "outline.ttf");
    // Declared before the set, so it is there to record the texture Build makes and is destroyed
    // after the set.
    text_test::FakeTextures textures;
    CFontDesc desc = {};
    std::strcpy(desc.face, kFamily);
    desc.height = 20;
    const QVRef<CGlyphSet> set = QVRef<CGlyphSet>::Share(r_AllocGlyphSet());
    ASSERT_TRUE(set->Build(u"EA", desc));
    const GlyphRecord* e = set->FindGlyph(u'E');
    ASSERT_NE(e, nullptr);
    // The 18-pixel rise passes the 16-pixel ascent, so the glyph starts two rows above its cell.
    EXPECT_EQ(e->top, 16 - 18);
    EXPECT_EQ(e->Width(), 5);
    // The stored rectangle has one row and one column more than the 4 x 18 ink, and the loop below
    // expects these to be blank.
    EXPECT_EQ(e->Height(), 19);
    ASSERT_EQ(textures.made.size(), 1u);
    const text_test::FakeTexture& texture = *textures.made[0];
    // Texture coordinates are fractions of the size. Adding 0.5 rounds to the nearest texel, where
    // plain truncation would land one short if the product came out just under a whole number.
    const int x0 = static_cast<int>(e->u * static_cast<float>(texture.width) + 0.5f);
    const int y0 = static_cast<int>(e->v * static_cast<float>(texture.height) + 0.5f);
    for (int y = 0; y < e->Height(); ++y) {
        for (int x = 0; x < e->Width(); ++x) {
            const bool ink = x < 4 && y < 18;
            // Ink and background differ only in the top four bits; the lower twelve stay set in
            // both, so blank texels keep the same colour bits as inked ones.
            EXPECT_EQ(texture.At(x0 + x, y0 + y), ink ? 0xFFFF : 0x0FFF) << x << ", " << y;
        }
    }
}

TEST(TtfWriter, RefusesWhatItCannotWrite) {
    struct Case {
        const char* what;
        void (*spoil)(TtfFont&);
    };
    // Each case breaks one thing in a font that is otherwise valid, so the refusal can be put down
    // to that. The repeated code clashes with glyph 0, and the last box has its right edge at 0,
    // left of its left edge at 100.
    const Case cases[] = {
        {"an empty family", [](TtfFont& f) { f.family.clear(); }},
        {"no units per em", [](TtfFont& f) { f.unitsPerEm = 0; }},
        {"a code given twice", [](TtfFont& f) { f.glyphs[1].code = 'A'; }},
        {"the code 0xFFFF", [](TtfFont& f) { f.glyphs[1].code = 0xFFFF; }},
        {"a box turned inside out", [](TtfFont& f) { f.glyphs[0].boxes[0].right = 0; }},
    };
    for (const Case& c : cases) {
        TtfFont font = OutlineFont();
        c.spoil(font);
        // Filled beforehand to show that a refusal empties the output instead of leaving old bytes
        // that could pass for a font.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(ttf_WriteFont(font, &bytes, &error)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
