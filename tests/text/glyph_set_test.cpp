// Glyph sets on a fake glyph seam: the records, the texture's size and
// layout, its texels, and every way a build fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "render/text/glyph_set.h"
#include "text/support/glyph_fakes.h"

namespace {

using text_test::BoxFace;
using text_test::BoxGlyph;
using text_test::FakeGlyphRasterizer;
using text_test::FakeTextures;

// The description is zeroed first and the names passed here are short, so strncpy leaves the face
// terminated.
CFontDesc Font(const char* face, std::int32_t height, std::uint32_t style = 0) {
    CFontDesc desc = {};
    std::strncpy(desc.face, face, sizeof(desc.face));
    desc.height = height;
    desc.style = style;
    return desc;
}

// The set goes straight into a reference, so it is released when the test leaves its scope, also
// after a failed ASSERT.
QVRef<CGlyphSet> NewSet() { return QVRef<CGlyphSet>::Share(r_AllocGlyphSet()); }

// Only the right and bottom edges are set; the other fields keep their initial values.
std::vector<GlyphRecord> Boxes(std::uint32_t count, std::int32_t width, std::int32_t height) {
    std::vector<GlyphRecord> records(count);
    for (GlyphRecord& record : records) {
        record.right = width;
        record.bottom = height;
    }
    return records;
}

// Each glyph takes its size plus a spacing of 2, and rows and sides must stay below 1024. Forty
// glyphs 30 wide step by 32: 31 of them make 992, one more would reach 1024, so the rest start a
// second row. Two rows of 12 make 24. A side is the next power of two strictly above the sum, at
// least 32, which is why 30 + 2 = 32 gives 64.
TEST(GlyphTextureSize, RowsBreakBeforeTheLimitAndSidesArePowersAbove) {
    struct Case {
        const char* what;
        std::uint32_t count;
        std::int32_t width;
        std::int32_t height;
        bool fits;
        std::uint32_t textureWidth;
        std::uint32_t textureHeight;
    };
    const Case cases[] = {
        {"one glyph 8 x 10", 1, 8, 10, true, 32, 32},
        {"no glyphs", 0, 0, 0, true, 32, 32},
        {"40 glyphs 30 wide: rows of 31 (992) and 9", 40, 30, 10, true, 1024, 32},
        {"15 glyphs 30 wide: one row of 480", 15, 30, 10, true, 512, 32},
        {"a side exactly a power of two takes the next", 1, 30, 30, true, 64, 64},
        {"a row of 1023", 1, 1021, 10, true, 1024, 32},
        {"a row of 1024", 1, 1022, 10, false, 0, 0},
        {"rows 1023 high", 1, 8, 1021, true, 32, 1024},
        {"rows 1024 high", 1, 8, 1022, false, 0, 0},
        {"43 rows of 24 are 1032 high", 43 * 31, 30, 22, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<GlyphRecord> records = Boxes(c.count, c.width, c.height);
        // 99 is no valid result, so a refused size has to write the zeros itself.
        std::uint32_t width = 99;
        std::uint32_t height = 99;
        EXPECT_EQ(r_ComputeGlyphTextureSize(c.count, c.height, records.data(), kGlyphSpacing, &width, &height), c.fits)
            << c.what;
        EXPECT_EQ(width, c.textureWidth) << c.what;
        EXPECT_EQ(height, c.textureHeight) << c.what;
    }
}

// The 127 steps above 128 spread over 15 levels. 192 is 64 steps up, 64 * 15 / 127 = 7.56, which
// rounds to 8; 191 gives 7.44 and stays at 7. Coverage below 128 becomes fully transparent.
TEST(GlyphAlpha, UpperHalfOfTheCoverageScalesToFourBitsRounded) {
    const std::pair<int, std::uint32_t> table[] = {{0, 0},    {127, 0},  {128, 0},  {136, 1},
                                                   {191, 7},  {192, 8},  {246, 14}, {255, 15}};
    for (const auto& [coverage, alpha] : table) {
        EXPECT_EQ(r_GlyphAlpha(static_cast<std::uint8_t>(coverage)), alpha) << coverage;
    }
}

TEST(GlyphSet, DistinctCharactersMakeOneRecordEach) {
    // Build receives neither fake as an argument, so both must exist before it is called.
    FakeGlyphRasterizer glyphs(BoxFace(u"ehlo"));
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"hello", Font("Face", 16)));
    // Five characters, but 'l' occurs twice and shares one record.
    ASSERT_EQ(set->GetGlyphCount(), 4u);
    for (char16_t c : std::u16string(u"ehlo")) {
        const GlyphRecord* glyph = set->FindGlyph(c);
        ASSERT_NE(glyph, nullptr) << char(c);
        EXPECT_EQ(glyph->character, c);
    }
    EXPECT_EQ(set->FindGlyph(u'x'), nullptr);
    EXPECT_EQ(set->GetLineHeight(), 16);
    // The font is opened once for the whole text, not once per character.
    ASSERT_EQ(glyphs.requests.size(), 1u);
    EXPECT_EQ(glyphs.requests[0].face, "Face");
    EXPECT_EQ(glyphs.requests[0].height, 16);
}

TEST(GlyphSet, OutlineRecordsComeFromTheBlackBoxAndTheAscent) {
    text_test::FakeFace face = BoxFace(u"");
    // Overhangs to the left and rises above the 12-pixel ascent.
    text_test::FakeGlyph tall = BoxGlyph(6, 16, 7);
    tall.box.originX = -1;
    tall.box.originY = 14;
    face.glyphs[u'A'] = tall;
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"A", Font("Face", 16)));
    const GlyphRecord* a = set->FindGlyph(u'A');
    ASSERT_NE(a, nullptr);
    // The left edge is the box's origin. The top is the ascent less the origin's height, 12 - 14 =
    // -2, so a negative top means ink above the cell. Right and bottom are origin plus size plus
    // 1, the extra pixel being part of each outline record.
    EXPECT_EQ(a->left, -1);
    EXPECT_EQ(a->top, 12 - 14);
    EXPECT_EQ(a->right, 6 - 1 + 1);
    EXPECT_EQ(a->bottom, 16 - 2 + 1);
    EXPECT_EQ(a->advance, 7);
}

TEST(GlyphSet, TheScratchHoldsTheLargestGlyphBoxNotTheFontCell) {
    // The widest character says 8 and the cell 16, yet the glyph's box is
    // 21 x 21: the old scratch of 8 x 16 could not hold it.
    text_test::FakeFace face = BoxFace(u"");
    text_test::FakeGlyph wide = BoxGlyph(20, 20, 12);
    wide.box.originY = 16;
    face.glyphs[u'W'] = wide;
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"W", Font("Face", 16)));
    ASSERT_EQ(glyphs.draws.size(), 1u);
    EXPECT_GE(glyphs.draws[0].canvasWidth, 21u);
    EXPECT_GE(glyphs.draws[0].canvasHeight, 21u);
    // The box is drawn at the canvas origin, so all of it lands in the texture.
    EXPECT_EQ(glyphs.draws[0].x, 0);
    // The record's top is 12 - 16 = -4, and drawing at y = 4 cancels it, which puts the first ink
    // row on row 0 of the scratch.
    EXPECT_EQ(glyphs.draws[0].y, 4);
    ASSERT_EQ(textures.made.size(), 1u);
    const text_test::FakeTexture& texture = *textures.made[0];
    EXPECT_EQ(texture.At(1, 1), 0xFFFF);
    EXPECT_EQ(texture.At(20, 20), 0xFFFF);
    // The ink is 20 x 20 and starts at (1, 1), so (20, 20) is its last texel and (21, 21) falls in
    // the blank extra row and column of the record.
    EXPECT_EQ(texture.At(21, 21), 0x0FFF);
}

TEST(GlyphSet, TextureHoldsAlphaWhereTheGlyphsInkAndWhiteElsewhere) {
    text_test::FakeFace face = BoxFace(u"");
    face.glyphs[u'a'] = BoxGlyph(3, 2, 4, 255);
    face.glyphs[u'b'] = BoxGlyph(2, 3, 4, 192);
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    // The text names 'b' first, yet 'a' is placed first in the texture: glyphs are laid out in
    // character order, not text order.
    ASSERT_TRUE(set->Build(u"ba", Font("Face", 16)));
    ASSERT_EQ(textures.made.size(), 1u);
    const text_test::FakeTexture& texture = *textures.made[0];
    ASSERT_EQ(texture.width, 32u);
    ASSERT_EQ(texture.height, 32u);
    // 'a' (box 3 x 2, record 4 x 3) at (1, 1); 'b' (box 2 x 3, record 3 x 4)
    // at (1 + 4 + 2, 1) = (7, 1). Ink rows start at the record's top.
    const std::int32_t aTop = 12 - 2;  // ascent - origin y
    const std::int32_t bTop = 12 - 3;
    const GlyphRecord* a = set->FindGlyph(u'a');
    const GlyphRecord* b = set->FindGlyph(u'b');
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->top, aTop);
    EXPECT_EQ(b->top, bTop);
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            std::uint16_t expected = 0x0FFF;
            if (x >= 1 && x < 4 && y >= 1 && y < 3) expected = 0xFFFF;
            // Coverage 192 becomes alpha 8, hence 0x8FFF: the colour stays white and only the top
            // four bits change. Blank texels are white too, so filtering at a glyph's edge does
            // not pull in a dark colour.
            if (x >= 7 && x < 9 && y >= 1 && y < 4) expected = 0x8FFF;
            ASSERT_EQ(texture.At(x, y), expected) << x << ", " << y;
        }
    }
}

TEST(GlyphSet, TexturePositionsAndSizesFollowThePen) {
    text_test::FakeFace face = BoxFace(u"");
    face.glyphs[u'a'] = BoxGlyph(3, 2, 4);
    face.glyphs[u'b'] = BoxGlyph(2, 3, 4);
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"ab", Font("Face", 16)));
    const GlyphRecord* a = set->FindGlyph(u'a');
    const GlyphRecord* b = set->FindGlyph(u'b');
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->u, 1.0f / 32);
    EXPECT_FLOAT_EQ(a->v, 1.0f / 32);
    // The record is 3 + 1 = 4 texels wide and the share adds half a texel. That matches the quads,
    // whose left and top edges reach half a pixel further out.
    EXPECT_FLOAT_EQ(a->textureWidth, 4.5f / 32);
    EXPECT_FLOAT_EQ(a->textureHeight, 3.5f / 32);
    // The pen starts at 1, then moves by the width of 'a' and the spacing: 1 + 4 + 2 = 7.
    EXPECT_FLOAT_EQ(b->u, 7.0f / 32);
    EXPECT_FLOAT_EQ(b->v, 1.0f / 32);
    EXPECT_FLOAT_EQ(b->textureWidth, 3.5f / 32);
    EXPECT_FLOAT_EQ(b->textureHeight, 4.5f / 32);
}

TEST(GlyphSet, FortyWideGlyphsFillTwoRowsOfTheTexture) {
    std::u16string text;
    text_test::FakeFace face = BoxFace(u"");
    // The codes are consecutive and ascending, so an index into the text is also the glyph's place
    // in the texture.
    for (char16_t c = u'0'; c < u'0' + 40; ++c) {
        text.push_back(c);
        face.glyphs[c] = BoxGlyph(29, 9, 30);  // records 30 x 10
    }
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(text.c_str(), Font("Face", 16)));
    ASSERT_EQ(textures.made.size(), 1u);
    EXPECT_EQ(textures.made[0]->width, 1024u);
    const GlyphRecord* last = set->FindGlyph(text[30]);
    const GlyphRecord* next = set->FindGlyph(text[31]);
    ASSERT_TRUE(last && next);
    // The 31st glyph starts at 30 * 32 + 1 = 961 and is the last that fits its row. The next goes
    // back to x = 1, lower by a record height of 10 plus the spacing of 2.
    EXPECT_FLOAT_EQ(last->u, (30 * 32 + 1) / 1024.0f);
    EXPECT_FLOAT_EQ(last->v, 1.0f / 32);
    EXPECT_FLOAT_EQ(next->u, 1.0f / 1024);
    EXPECT_FLOAT_EQ(next->v, (12 + 1) / 32.0f);
}

TEST(GlyphSet, CharactersTheFaceLacksTakeTheDefaultGlyph) {
    // Both ways of measuring are covered. With outlines the default glyph's own box gives the
    // height of 5; without them the record is as high as the 16-pixel cell.
    for (const bool outlines : {true, false}) {
        text_test::FakeFace face = BoxFace(u"a");
        face.metrics.outlines = outlines;
        FakeGlyphRasterizer glyphs(face);
        FakeTextures textures;
        const QVRef<CGlyphSet> set = NewSet();
        ASSERT_TRUE(set->Build(u"a?", Font("Face", 16))) << outlines;
        const GlyphRecord* missing = set->FindGlyph(u'?');
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->advance, 5) << outlines;
        EXPECT_EQ(missing->Width(), 5) << outlines;
        EXPECT_EQ(missing->Height(), outlines ? 5 : 16) << outlines;
    }
}

TEST(GlyphSet, FacesWithoutOutlinesMeasureWidthsAndTheCell) {
    text_test::FakeFace face = BoxFace(u"i", 3);
    face.metrics.outlines = false;
    // Differs from the requested 16 on purpose: the record's bottom must follow the height the
    // face reports. No extra pixel is added here, unlike for outlines.
    face.metrics.height = 13;
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"i", Font("Face", 16)));
    const GlyphRecord* i = set->FindGlyph(u'i');
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->left, 0);
    EXPECT_EQ(i->top, 0);
    EXPECT_EQ(i->right, 3);
    EXPECT_EQ(i->bottom, 13);
    EXPECT_EQ(i->advance, 3);
    // Drawn at the cell's top-left.
    ASSERT_EQ(glyphs.draws.size(), 1u);
    // The record starts at (0, 0), so there is no offset to cancel when drawing.
    EXPECT_EQ(glyphs.draws[0].x, 0);
    EXPECT_EQ(glyphs.draws[0].y, 0);
}

TEST(GlyphSet, KeepsTheRequestWithItsFaceCutTo31Characters) {
    FakeGlyphRasterizer glyphs(BoxFace(u"x"));
    FakeTextures textures;
    CFontDesc font = Font("", 20, kFontStyleBold | kFontStyleItalic);
    // Fills the whole field, so a copy that relied on finding a terminator would read past its
    // end. The set has to stop at 31 characters and add its own.
    std::memset(font.face, 'F', sizeof(font.face));  // no terminator
    const QVRef<CGlyphSet> set = NewSet();
    ASSERT_TRUE(set->Build(u"x", font));
    ASSERT_EQ(glyphs.requests.size(), 1u);
    EXPECT_EQ(glyphs.requests[0].face, std::string(31, 'F'));
    EXPECT_TRUE(glyphs.requests[0].bold);
    EXPECT_TRUE(glyphs.requests[0].italic);
    // Read as a plain C string, which works only because the stored copy is terminated.
    EXPECT_EQ(std::string(set->GetFontDesc().face), std::string(31, 'F'));
    EXPECT_EQ(set->GetFontDesc().height, 20);
    EXPECT_EQ(set->GetFontDesc().style, kFontStyleBold | kFontStyleItalic);
}

// The cases fail at different stages, from the height check to the texture, and each must end in
// the same empty state.
TEST(GlyphSet, FailedBuildsLeaveAnEmptySetAndNoTexture) {
    struct Case {
        const char* what;
        std::int32_t height;
        bool refuseOpen;
        bool refuseTexture;
        const char16_t* text;
        // False for heights of 0 and below: they are turned down before the rasterizer is asked
        // for a font.
        bool asksSeam;
    };
    std::u16string huge;
    text_test::FakeFace face = BoxFace(u"");
    for (char16_t c = u'A'; c < u'A' + 40; ++c) {
        huge.push_back(c);
        face.glyphs[c] = BoxGlyph(60, 10, 60);  // two rows would be needed past 1024 wide
    }
    // Too wide for any row: the record of 1031 alone passes the limit of 1024, so a further row
    // would not help.
    face.glyphs[u'!'] = BoxGlyph(1030, 10, 1030);
    const Case cases[] = {
        {"a height of 0", 0, false, false, u"A", false},
        {"a negative height", -16, false, false, u"A", false},
        {"no face", 16, true, false, u"A", true},
        {"no texture", 16, false, true, u"A", true},
        {"a glyph past the texture's width", 16, false, false, u"A!", true},
    };
    for (const Case& c : cases) {
        // New fakes for each case, so the request list starts empty and the reference count covers
        // this build alone.
        FakeGlyphRasterizer glyphs(face);
        glyphs.refuseOpen = c.refuseOpen;
        FakeTextures textures;
        textures.refuse = c.refuseTexture;
        const QVRef<CGlyphSet> set = NewSet();
        EXPECT_FALSE(set->Build(c.text, Font("Face", c.height))) << c.what;
        EXPECT_EQ(set->GetGlyphCount(), 0u) << c.what;
        EXPECT_EQ(set->GetGlyphs(), nullptr) << c.what;
        EXPECT_EQ(set->GetTexture(), nullptr) << c.what;
        EXPECT_EQ(set->GetLineHeight(), 0) << c.what;
        // A texture made before the failure would have to be released again to pass.
        EXPECT_EQ(textures.LiveReferences(), 0) << c.what;
        EXPECT_EQ(!glyphs.requests.empty(), c.asksSeam) << c.what;
    }
    // Many wide glyphs only need more rows.
    FakeGlyphRasterizer glyphs(face);
    FakeTextures textures;
    // Records are 61 wide and step by 63, so 16 fill a row (1008) and 40 glyphs take three rows.
    // The set is a temporary and is gone at the end of this statement, before the fakes.
    EXPECT_TRUE(NewSet()->Build(huge.c_str(), Font("Face", 16)));
}

TEST(GlyphSet, TheLastReleaseGivesTheSetAndItsTextureBack) {
    FakeGlyphRasterizer glyphs(BoxFace(u"ab"));
    FakeTextures textures;
    // Compared as a difference, because sets held elsewhere in the process would count as well.
    const std::uint32_t before = r_GlyphSetsInUse();
    {
        const QVRef<CGlyphSet> set = NewSet();
        ASSERT_TRUE(set->Build(u"ab", Font("Face", 16)));
        EXPECT_EQ(r_GlyphSetsInUse(), before + 1);
        EXPECT_EQ(textures.LiveReferences(), 1);
        // A rebuild lets go of the old texture first.
        ASSERT_TRUE(set->Build(u"a", Font("Face", 16)));
        // Still 1: a rebuild that kept the first texture would show 2.
        EXPECT_EQ(textures.LiveReferences(), 1);
    }
    EXPECT_EQ(r_GlyphSetsInUse(), before);
    EXPECT_EQ(textures.LiveReferences(), 0);
}

}  // namespace
