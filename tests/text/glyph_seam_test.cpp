// The glyph seam over FreeType and fontconfig, on BDF fixtures written by
// the test and fontconfig on an empty configuration of our own: no system
// font is ever read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "files/files_test_util.h"
#include "files/manager/file_mgr.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/text/font_resource_mgr.h"
#include "render/text/glyph_set.h"
#include "render/text/text_string.h"
#include "text/support/bdf_fonts.h"
#include "text/support/glyph_fakes.h"

namespace {

using text_test::BitmapFont;
using text_test::GlyphOf;
using text_test::InkInCell;
using text_test::kBitmapFamily;

using Ink = std::set<std::pair<int, int>>;

// Each test starts on the empty configuration, so a family is found only if the test installed it.
// The destructor body runs before the members are destroyed, so the file manager lets go of a
// mounted archive while the temporary folder still exists.
class GlyphSeamTest : public ::testing::Test {
protected:
    GlyphSeamTest() { glyph_UseEmptyFontConfig(); }
    ~GlyphSeamTest() override { GetFileMgr().Term(); }

    // Returns the path on disk, which is also the key a test later passes to RemoveFontFile.
    std::string WriteFont(const std::string& name, const BdfFont& font) {
        return temp.WriteFile(name, text_test::BdfText(font));
    }

    // Gives null when the seam finds no face for the request; several tests rely on that to show
    // that nothing is installed. The default height of 8 is the cell height of the bitmap fixture.
    std::unique_ptr<IGlyphFont> Open(const char* face, std::int32_t height = 8, bool bold = false) {
        GlyphFontRequest request;
        request.face = face;
        request.height = height;
        request.bold = bold;
        return seam.OpenFont(request);
    }

    // The pixels a character inks into a cleared canvas, its cell at (0, 0).
    static Ink Drawn(IGlyphFont& font, char16_t character) {
        std::vector<std::uint8_t> pixels(16 * 16, 0);
        const GlyphCanvas canvas{pixels.data(), 16, 16, 16};
        // EXPECT rather than ASSERT, because ASSERT cannot leave a function that returns a value.
        // After a failed draw the canvas is still read.
        EXPECT_TRUE(font.DrawGlyph(character, 0, 0, canvas)) << char(character);
        Ink ink;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t value = pixels[y * 16 + x];
                // Anti-aliased values would make the set of inked pixels ambiguous, so anything
                // between 0 and 255 fails here.
                EXPECT_TRUE(value == 0 || value == 255) << "a bitmap face inks fully or not at all";
                if (value) ink.insert({x, y});
            }
        }
        return ink;
    }

    // Turned into a set so that it compares with Drawn whatever order the fixture lists its pixels
    // in.
    static Ink Expected(const BdfFont& font, char code) {
        const auto ink = InkInCell(font, GlyphOf(font, code));
        return Ink(ink.begin(), ink.end());
    }

    TempFolder temp;
    // A reference to the seam, not an owner of it, so tests remove the files they installed before
    // they end.
    IGlyphRasterizer& seam = glyph_GetRasterizer();
};

TEST_F(GlyphSeamTest, AnInstalledBitmapFontIsFoundByItsFamilyAndDrawsItsPixels) {
    const BdfFont bdf = BitmapFont();
    const std::string path = WriteFont("bitmap.bdf", bdf);
    ASSERT_TRUE(seam.InstallFontFile(path.c_str()));
    // The case differs from the family name in the file, "Qv Test Bitmap", so the lookup has to
    // ignore case.
    const std::unique_ptr<IGlyphFont> font = Open("qv TEST bitmap");
    ASSERT_NE(font, nullptr);
    const GlyphFontMetrics& metrics = font->GetMetrics();
    // An ascent of 6 in a cell of 8 leaves two rows below the baseline, where 'g' can descend.
    EXPECT_EQ(metrics.ascent, 6);
    EXPECT_EQ(metrics.height, 8);
    EXPECT_FALSE(metrics.outlines);

    for (const char c : {'A', 'i', 'g', ' ', '?'}) {
        std::int32_t width = 0;
        ASSERT_TRUE(font->GetCharWidth(static_cast<char16_t>(c), &width)) << c;
        EXPECT_EQ(width, GlyphOf(bdf, c).advance) << c;
        EXPECT_EQ(Drawn(*font, static_cast<char16_t>(c)), Expected(bdf, c)) << c;
    }
    // What the face lacks has no width of its own and draws the default glyph.
    std::int32_t width = 0;
    // Measuring and drawing treat a missing character differently: the width query fails, so a
    // caller must ask again with defaultChar, while DrawGlyph falls back to '?' by itself.
    EXPECT_FALSE(font->GetCharWidth(u'Z', &width));
    ASSERT_TRUE(font->GetCharWidth(metrics.defaultChar, &width));
    EXPECT_EQ(width, GlyphOf(bdf, '?').advance);
    EXPECT_EQ(Drawn(*font, u'Z'), Expected(bdf, '?'));

    // Drawing is placed at the offset and clipped to the canvas.
    std::vector<std::uint8_t> pixels(4 * 4, 0);
    // With an offset of (-1, -2), cell pixel (1, 2) lands on canvas (0, 0). What survives is
    // columns 1 to 4 and rows 2 to 5 of the cell; the rest must be dropped, not written outside
    // the 16 bytes.
    ASSERT_TRUE(font->DrawGlyph(u'A', -1, -2, GlyphCanvas{pixels.data(), 4, 4, 4}));
    Ink clipped;
    for (const auto& [x, y] : Expected(bdf, 'A')) {
        if (x - 1 >= 0 && x - 1 < 4 && y - 2 >= 0 && y - 2 < 4) clipped.insert({x - 1, y - 2});
    }
    Ink inked;
    for (int i = 0; i < 16; ++i) {
        // Index to pixel in rows of four: index 6 is column 2 of row 1.
        if (pixels[i]) inked.insert({i % 4, i / 4});
    }
    EXPECT_EQ(inked, clipped);
    // The font opened above is still held here, and removal must succeed all the same.
    EXPECT_TRUE(seam.RemoveFontFile(path.c_str()));
    EXPECT_EQ(Open(kBitmapFamily), nullptr) << "an empty configuration has nothing to fall back on";
}

TEST_F(GlyphSeamTest, BoldComesFromABoldFaceOrIsSynthesised) {
    const BdfFont regular = BitmapFont(false);
    const BdfFont bold = BitmapFont(true);
    const std::string regularPath = WriteFont("regular.bdf", regular);
    ASSERT_TRUE(seam.InstallFontFile(regularPath.c_str()));

    // Only the regular face: bold is drawn one pixel wider and advances one more.
    const std::unique_ptr<IGlyphFont> synthesised = Open(kBitmapFamily, 8, true);
    ASSERT_NE(synthesised, nullptr);
    std::int32_t width = 0;
    ASSERT_TRUE(synthesised->GetCharWidth(u'A', &width));
    // The regular 'A' advances 6, so the synthesised one advances 6 + 1 = 7.
    EXPECT_EQ(width, 7);
    Ink widened = Expected(regular, 'A');
    // Loops over a fresh copy, not over widened itself. A pixel inserted at x + 1 sorts later in
    // the set, so the loop would reach it and go on smearing to the right without end.
    for (const auto& [x, y] : Expected(regular, 'A')) widened.insert({x + 1, y});
    EXPECT_EQ(Drawn(*synthesised, u'A'), widened);

    // A bold face of the family is taken as it is.
    const std::string boldPath = WriteFont("bold.bdf", bold);
    ASSERT_TRUE(seam.InstallFontFile(boldPath.c_str()));
    const std::unique_ptr<IGlyphFont> real = Open(kBitmapFamily, 8, true);
    ASSERT_NE(real, nullptr);
    ASSERT_TRUE(real->GetCharWidth(u'A', &width));
    // 6 and not 7: with a real bold face in place, nothing is widened on top of it.
    EXPECT_EQ(width, 6);
    EXPECT_EQ(Drawn(*real, u'A'), Expected(bold, 'A'));
    // Both faces share one family now, so a plain request must still choose the regular one.
    const std::unique_ptr<IGlyphFont> plain = Open(kBitmapFamily, 8, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Drawn(*plain, u'A'), Expected(regular, 'A'));
    EXPECT_TRUE(seam.RemoveFontFile(boldPath.c_str()));
    EXPECT_TRUE(seam.RemoveFontFile(regularPath.c_str()));
}

// Both files carry the same family. The first is deleted behind the seam's back, so opening has to
// pass over an installation it can no longer read instead of giving up.
TEST_F(GlyphSeamTest, AnInstalledFileThatIsGoneGivesWayToTheNextInstallation) {
    const std::string first = WriteFont("first.bdf", BitmapFont());
    const std::string second = WriteFont("second.bdf", BitmapFont());
    ASSERT_TRUE(seam.InstallFontFile(first.c_str()));
    ASSERT_TRUE(seam.InstallFontFile(second.c_str()));
    std::remove(first.c_str());
    EXPECT_NE(Open(kBitmapFamily), nullptr);
    // Succeeds although the file is gone from disk, so removal cannot depend on reading the file
    // again.
    EXPECT_TRUE(seam.RemoveFontFile(first.c_str()));
    EXPECT_TRUE(seam.RemoveFontFile(second.c_str()));
}

TEST_F(GlyphSeamTest, FilesWithoutAReadableFaceAreNotInstalled) {
    const std::string text = text_test::BdfText(BitmapFont());
    EXPECT_FALSE(seam.InstallFontFile(temp.WriteFile("garbage.bdf", "not a font at all").c_str()));
    EXPECT_FALSE(seam.InstallFontFile(temp.WriteFile("empty.bdf", "").c_str()));
    EXPECT_FALSE(seam.InstallFontFile(temp.Disk("missing.bdf").c_str()));
    EXPECT_FALSE(seam.InstallFontFile(""));
    EXPECT_FALSE(seam.InstallFontFile(nullptr));
    // Removing a path that was not installed reports failure, it is not quietly accepted.
    EXPECT_FALSE(seam.RemoveFontFile(temp.Disk("missing.bdf").c_str()));
    EXPECT_EQ(Open(kBitmapFamily), nullptr);
    EXPECT_EQ(Open(kBitmapFamily, 0), nullptr);
}

TEST_F(GlyphSeamTest, AFontCutAtAnyByteIsRefusedOrDrawsSafely) {
    const std::string text = text_test::BdfText(BitmapFont());
    const std::string path = temp.Disk("cut.bdf");
    // Runs from an empty file up to one byte short of the whole font, so each round sees a damaged
    // file.
    for (std::size_t size = 0; size < text.size(); ++size) {
        temp.WriteFile("cut.bdf", std::string_view(text).substr(0, size));
        // A refused file left nothing installed, so there is nothing to remove. An accepted one
        // has to be removed below, because the next round reuses the same path.
        if (!seam.InstallFontFile(path.c_str())) continue;
        if (const std::unique_ptr<IGlyphFont> font = Open(kBitmapFamily)) {
            std::vector<std::uint8_t> pixels(8 * 8, 0);
            std::int32_t width = 0;
            for (const char16_t c : std::u16string(u"Aig ?Z")) {
                // Results are ignored on purpose: whether a glyph survives depends on the cut.
                // What counts is that measuring and drawing neither crash nor hang, for 'Z' too,
                // which the face lacks.
                font->GetCharWidth(c, &width);
                font->DrawGlyph(c, 0, 0, GlyphCanvas{pixels.data(), 8, 8, 8});
            }
        }
        // The font lived in the if statement, so it is already closed when its file is removed and
        // then overwritten.
        EXPECT_TRUE(seam.RemoveFontFile(path.c_str())) << size;
    }
}

TEST_F(GlyphSeamTest, AGlyphWithASizeButNoPixelsInksNothing) {
    std::string text = text_test::BdfText(BitmapFont());
    // 'A' keeps its box but loses its bitmap lines.
    const std::string bitmap = "BITMAP\n60\n90\nF0\n90\n90\n";
    const std::size_t at = text.find(bitmap);
    // Without this check a changed bitmap would give npos, and erase would throw instead of
    // failing with a clear message.
    ASSERT_NE(at, std::string::npos);
    text.erase(at, bitmap.size());
    const std::string path = temp.WriteFile("no_pixels.bdf", text);
    ASSERT_TRUE(seam.InstallFontFile(path.c_str()));
    const std::unique_ptr<IGlyphFont> font = Open(kBitmapFamily);
    ASSERT_NE(font, nullptr);
    std::int32_t width = 0;
    ASSERT_TRUE(font->GetCharWidth(u'A', &width));
    // Only bitmap lines were erased, so the character still has its advance of 6 and drawing still
    // succeeds, with no ink.
    EXPECT_EQ(width, 6);
    EXPECT_TRUE(Drawn(*font, u'A').empty());
    EXPECT_TRUE(seam.RemoveFontFile(path.c_str()));
}

// Through the engine: the font comes out of a test archive, the glyph set's
// texture is checked texel by texel.
TEST_F(GlyphSeamTest, GlyphTextureHoldsFullAlphaExactlyWhereTheBitmapsInk) {
    const BdfFont bdf = BitmapFont();
    files_test::WriteArchive(temp, "fonts.qvar", {{"fonts\\bitmap.bdf", files_test::Bytes(text_test::BdfText(bdf))}});
    ASSERT_NE(GetFileMgr().AddTree(temp.Disk("fonts.qvar").c_str()), nullptr);
    CFontResourceMgr fonts;
    InstalledFont* const installed = fonts.AddFont("fonts\\bitmap.bdf");
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->copied, 1);

    // Declared before the string, so it is destroyed after it and still exists when the string's
    // glyph set is released.
    text_test::FakeTextures textures;
    CFontDesc desc = {};
    std::strcpy(desc.face, kBitmapFamily);
    desc.height = 8;
    const QVRef<CTextString> string = QVRef<CTextString>::Share(CTextString::Create());
    ASSERT_EQ(string->SetText(u"Ai gZ", desc), QV_OK);
    const CGlyphSet& set = *string->GetGlyphSet();
    ASSERT_EQ(textures.made.size(), 1u);
    const text_test::FakeTexture& texture = *textures.made[0];

    // Texels carry alpha in the top four bits and colour in the lower twelve: 0x0FFF is
    // transparent white, 0xFFFF opaque white. Starting from the blank value makes stray ink
    // between glyphs fail too.
    std::vector<std::uint16_t> expected(texture.texels.size(), 0x0FFF);
    for (const char code : {'A', 'i', ' ', 'g', 'Z'}) {
        const GlyphRecord* const glyph = set.FindGlyph(static_cast<std::uint32_t>(code));
        ASSERT_NE(glyph, nullptr) << code;
        // 'Z' keeps a record under its own code but takes width and pixels from '?', the default
        // glyph.
        const BdfGlyph& drawn = GlyphOf(bdf, code == 'Z' ? '?' : code);
        EXPECT_EQ(glyph->advance, drawn.advance) << code;
        // A bitmap face has no outlines to measure, so the record spans the whole cell: the
        // advance wide and 8 high.
        EXPECT_EQ((std::vector<int>{glyph->left, glyph->top, glyph->right, glyph->bottom}),
                  (std::vector<int>{0, 0, drawn.advance, 8}))
            << code;
        // Turns the texture share back into a texel. Adding 0.5 rounds, since a product that comes
        // out just under a whole number would otherwise be cut to the texel before it.
        const int x0 = static_cast<int>(glyph->u * static_cast<float>(texture.width) + 0.5f);
        const int y0 = static_cast<int>(glyph->v * static_cast<float>(texture.height) + 0.5f);
        for (const auto& [x, y] : InkInCell(bdf, drawn)) expected[(y0 + y) * texture.width + x0 + x] = 0xFFFF;
    }
    for (std::uint32_t y = 0; y < texture.height; ++y) {
        for (std::uint32_t x = 0; x < texture.width; ++x) {
            ASSERT_EQ(texture.At(x, y), expected[y * texture.width + x]) << x << ", " << y;
        }
    }
    // Laid out by the file's advances.
    EXPECT_EQ(string->GetRecords()[4].x, 6 + 3 + 4 + 5);
    EXPECT_TRUE(fonts.RemoveFont(installed));
}

TEST_F(GlyphSeamTest, AFamilyNobodyInstalledMakesNoText) {
    text_test::FakeTextures textures;
    CFontDesc desc = {};
    std::strcpy(desc.face, "Nobody Installed This");
    desc.height = 8;
    const QVRef<CTextString> string = QVRef<CTextString>::Share(CTextString::Create());
    EXPECT_EQ(string->SetText(u"abc", desc), QV_ERROR);
    // A failed SetText must leave the string empty, not holding characters it has no glyphs for.
    EXPECT_EQ(string->GetLength(), 0u);
}

// Each case takes the valid fixture and breaks one rule, so a refusal can be put down to that rule
// alone.
TEST(BdfWriter, RefusesWhatTheFormatCannotCarry) {
    struct Case {
        const char* what;
        void (*spoil)(BdfFont&);
    };
    const Case cases[] = {
        {"an empty family", [](BdfFont& f) { f.family.clear(); }},
        {"a family with a hyphen", [](BdfFont& f) { f.family = "Qv-Test"; }},
        {"a family with a quote", [](BdfFont& f) { f.family = "Qv \"Test\""; }},
        {"a family with a line break", [](BdfFont& f) { f.family = "Qv\nTest"; }},
        {"a cell of no height", [](BdfFont& f) { f.ascent = f.descent = 0; }},
        {"a negative descent", [](BdfFont& f) { f.descent = -1; }},
        {"a code given twice", [](BdfFont& f) { f.glyphs[1].code = 'A'; }},
        {"a code past U+10FFFF", [](BdfFont& f) { f.glyphs[1].code = 0x110000; }},
        {"a default character without a glyph", [](BdfFont& f) { f.defaultChar = 'Q'; }},
        {"rows of mixed length", [](BdfFont& f) { f.glyphs[0].rows[1] = "#.#"; }},
        {"a row with other characters", [](BdfFont& f) { f.glyphs[0].rows[1] = "#xx#"; }},
    };
    for (const Case& c : cases) {
        BdfFont font = BitmapFont();
        c.spoil(font);
        // Filled beforehand, so an empty text afterwards shows that a refusal clears the output.
        std::string text = "left over";
        std::string error;
        EXPECT_FALSE(bdf_WriteFont(font, &text, &error)) << c.what;
        EXPECT_TRUE(text.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string text;
    // The error pointer is optional: null is accepted.
    EXPECT_TRUE(bdf_WriteFont(BitmapFont(), &text, nullptr));
    EXPECT_NE(text.find("FAMILY_NAME \"Qv Test Bitmap\""), std::string::npos);
    // The default character is written as a decimal code, 63 for '?'.
    EXPECT_NE(text.find("DEFAULT_CHAR 63"), std::string::npos);
}

}  // namespace
