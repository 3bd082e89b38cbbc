// Text strings over glyph sets of a fake seam: binding, layout with line
// feeds and wrapping, extents, sharing and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "render/text/glyph_set.h"
#include "render/text/text_string.h"
#include "text/support/glyph_fakes.h"

namespace {

using text_test::BoxFace;
using text_test::FakeGlyphRasterizer;
using text_test::FakeTextures;

// Every letter and the blanks advance 10; lines are 16 high.
const char16_t* const kCharacters = u"abcdefABC \n";

// The descriptor is zeroed first, so fields other than the face name and the height stay 0. The
// height matches the 16 high cell that BoxFace reports.
CFontDesc Font16() {
    CFontDesc desc = {};
    std::strcpy(desc.face, "Face");
    desc.height = 16;
    return desc;
}

// Create hands out a string with a count of 0, so the QVRef made here holds the first reference
// and the string goes when the QVRef does.
QVRef<CTextString> NewString() { return QVRef<CTextString>::Share(CTextString::Create()); }

struct Placed {
    std::int32_t x;
    std::int32_t y;
    bool visible;
    bool operator==(const Placed& other) const {
        return x == other.x && y == other.y && visible == other.visible;
    }
};

// Lets gtest print a mismatch as positions instead of raw bytes; it must stay in the namespace of
// Placed to be found.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << "(" << p.x << ", " << p.y << (p.visible ? "" : ", hidden") << ")";
}

// Takes GetLength() records, so an empty string never has its record pointer read.
std::vector<Placed> Layout(const CTextString& string) {
    std::vector<Placed> placed;
    for (std::uint32_t i = 0; i < string.GetLength(); ++i) {
        const TextLayoutRecord& record = string.GetRecords()[i];
        placed.push_back({record.x, record.y, record.visible != 0});
    }
    return placed;
}

// The strings of a test are locals of its body and go before these members, so their glyph sets
// release their textures while the hooks are still installed.
class TextStringTest : public ::testing::Test {
protected:
    // All these characters advance 10 in a 16 high cell, so a position reads as 10 times the
    // column and 16 times the line.
    FakeGlyphRasterizer glyphs{BoxFace(kCharacters)};
    FakeTextures textures;
};

TEST_F(TextStringTest, LaysOutLinesAndWrapsAtTheLastSpace) {
    struct Case {
        const char* what;
        const char16_t* text;
        std::uint32_t width;
        std::vector<Placed> placed;
        QVRect extents;
    };
    // A character wraps when its right edge reaches the width, equality included. In "aa bb" at 50
    // the last b would end at 50, so the line breaks at the space: the space is hidden at (20, 0)
    // and the word restarts at (0, 16). The extents still count the hidden cell, which makes them
    // 30 wide and not 20. A line feed counts in the same way but does not wrap: in "a b\ncdef" at
    // 35 it ends at 40 and stays on its line. With width 0 the first character of a line stays, or
    // no line could ever hold one.
    const Case cases[] = {
        {"a line feed starts the next line and is hidden in its cell", u"AB\nC", kNoWrap,
         {{0, 0, true}, {10, 0, true}, {20, 0, false}, {0, 16, true}},
         {0, 0, 30, 32}},
        {"the word that reaches the width moves down, the space hides", u"aa bb", 50,
         {{0, 0, true}, {10, 0, true}, {20, 0, false}, {0, 16, true}, {10, 16, true}},
         {0, 0, 30, 32}},
        {"no breaks without a width", u"aa bb", kNoWrap,
         {{0, 0, true}, {10, 0, true}, {20, 0, true}, {30, 0, true}, {40, 0, true}},
         {0, 0, 50, 16}},
        {"a word without spaces breaks before the character that reaches the width, which stays",
         u"abcdef", 35,
         {{0, 0, true}, {10, 0, true}, {20, 0, true}, {0, 16, true}, {10, 16, true}, {20, 16, true}},
         {0, 0, 30, 32}},
        {"a space at the start of a line is no break", u" abcd", 25,
         {{0, 0, true}, {10, 0, true}, {0, 16, true}, {10, 16, true}, {0, 32, true}},
         {0, 0, 20, 48}},
        {"width 0 puts every character on a line of its own", u"ab", 0,
         {{0, 0, true}, {0, 16, true}},
         {0, 0, 10, 32}},
        {"the wrap looks back no further than the last line feed", u"a b\ncdef", 35,
         {{0, 0, true}, {10, 0, true}, {20, 0, true}, {30, 0, false}, {0, 16, true}, {10, 16, true}, {20, 16, true},
          {0, 32, true}},
         {0, 0, 40, 48}},
        {"an empty text", u"", 10, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const QVRef<CTextString> string = NewString();
        ASSERT_EQ(string->SetText(c.text, Font16()), QV_OK) << c.what;
        // SetText has already laid the text out unwrapped; this call replaces those positions and
        // extents with the ones for the case's width.
        ASSERT_TRUE(string->Layout(c.width)) << c.what;
        EXPECT_EQ(Layout(*string), c.placed) << c.what;
        const QVRect& extents = string->GetExtents();
        EXPECT_EQ((std::vector<int>{extents.left, extents.top, extents.right, extents.bottom}),
                  (std::vector<int>{c.extents.left, c.extents.top, c.extents.right, c.extents.bottom}))
            << c.what;
    }
}

TEST_F(TextStringTest, SettingTextLaysItOutUnwrappedAndKeepsItInOneBlock) {
    const QVRef<CTextString> string = NewString();
    ASSERT_EQ(string->SetText(u"abc", Font16()), QV_OK);
    EXPECT_EQ(string->GetLength(), 3u);
    EXPECT_EQ(std::u16string(string->GetText()), u"abc");
    // The characters follow the records in the same block.
    EXPECT_EQ(reinterpret_cast<const void*>(string->GetText()),
              reinterpret_cast<const void*>(string->GetRecords() + 3));
    EXPECT_EQ(Layout(*string), (std::vector<Placed>{{0, 0, true}, {10, 0, true}, {20, 0, true}}));
    ASSERT_NE(string->GetGlyphSet(), nullptr);
    // Three distinct characters make three glyphs; the default glyph of the face is not counted.
    EXPECT_EQ(string->GetGlyphSet()->GetGlyphCount(), 3u);
}

// Uses the raw pointer because NewString would already have added a reference. The AddRef and
// Release pair takes the count to 1 and back to 0, which lets the string go.
TEST_F(TextStringTest, StartsWithoutReferences) {
    CTextString* const string = CTextString::Create();
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->GetRefCount(), 0u);
    string->AddRef();
    string->Release();
}

TEST_F(TextStringTest, SharedGlyphsLackingACharacterLeaveTheStringEmpty) {
    const QVRef<CTextString> owner = NewString();
    ASSERT_EQ(owner->SetText(u"ab", Font16()), QV_OK);
    const QVRef<CTextString> shared = NewString();
    // Gives the string a text and a set of its own, so the checks below show that a failed bind
    // drops the old contents too. The owner's set holds a and b but no c, which is what makes
    // "abc" fail.
    ASSERT_EQ(shared->SetText(u"c", Font16()), QV_OK);
    EXPECT_EQ(shared->SetTextShared(u"abc", *owner), QV_INVALIDPARAMS);
    EXPECT_EQ(shared->GetLength(), 0u);
    EXPECT_EQ(shared->GetGlyphSet(), nullptr);
    // The text pointer of an emptied string can still be read and gives an empty, terminated text.
    EXPECT_EQ(std::u16string(shared->GetText()), u"");
    const QVRect& extents = shared->GetExtents();
    EXPECT_EQ(extents.right - extents.left + extents.bottom - extents.top, 0);
    // What the set has it binds.
    ASSERT_EQ(shared->SetTextShared(u"ba", *owner), QV_OK);
    EXPECT_EQ(shared->GetGlyphSet(), owner->GetGlyphSet());
    // The two textures are those of the two SetText calls above.
    EXPECT_EQ(textures.made.size(), 2u) << "sharing made no texture of its own";
}

TEST_F(TextStringTest, AStringSharesItsOwnGlyphs) {
    const QVRef<CTextString> string = NewString();
    ASSERT_EQ(string->SetText(u"abc", Font16()), QV_OK);
    const CGlyphSet* const set = string->GetGlyphSet();
    // Clearing first would have let the only reference to the set go.
    ASSERT_EQ(string->SetTextShared(u"cab", *string), QV_OK);
    EXPECT_EQ(string->GetGlyphSet(), set);
    // The count is back at 1: the reference taken for the new binding is matched by the release of
    // the old one.
    EXPECT_EQ(string->GetGlyphSet()->GetRefCount(), 1u);
    EXPECT_EQ(std::u16string(string->GetText()), u"cab");
}

TEST_F(TextStringTest, SharedGlyphsOutliveTheStringThatMadeThem) {
    // Taken as a base so that the checks below count just the sets of this test.
    const std::uint32_t before = r_GlyphSetsInUse();
    QVRef<CTextString> owner = NewString();
    ASSERT_EQ(owner->SetText(u"ab", Font16()), QV_OK);
    const QVRef<CTextString> shared = NewString();
    ASSERT_EQ(shared->SetTextShared(u"ba", *owner), QV_OK);
    owner.Reset();
    // The owner is gone, but the reference held by the sharing string keeps the one set and its
    // texture alive.
    EXPECT_EQ(r_GlyphSetsInUse(), before + 1);
    EXPECT_EQ(shared->GetGlyphSet()->FindGlyph(u'a')->advance, 10);
    shared->Clear();
    EXPECT_EQ(r_GlyphSetsInUse(), before);
    // The fake keeps its texture records after release, so a count of 0 here means that the set
    // gave its texture reference back.
    EXPECT_EQ(textures.LiveReferences(), 0);
}

TEST_F(TextStringTest, FailedTextsLeaveTheStringEmpty) {
    struct Case {
        const char* what;
        bool refuseOpen;
        bool refuseTexture;
        std::int32_t height;
        QVResult result;
    };
    const Case cases[] = {
        {"a font that cannot be opened", true, false, 16, QV_ERROR},
        {"a texture that cannot be made", false, true, 16, QV_ERROR},
        {"a height of 0", false, false, 0, QV_ERROR},
    };
    for (const Case& c : cases) {
        const QVRef<CTextString> string = NewString();
        // Must succeed before the refusals are switched on, so that each failure has an earlier
        // text and set to clear away.
        ASSERT_EQ(string->SetText(u"ab", Font16()), QV_OK);
        glyphs.refuseOpen = c.refuseOpen;
        textures.refuse = c.refuseTexture;
        CFontDesc font = Font16();
        // The fake rasterizer opens any height, so the refusal of 0 comes from the text code and
        // not from the seam.
        font.height = c.height;
        EXPECT_EQ(string->SetText(u"abc", font), c.result) << c.what;
        EXPECT_EQ(string->GetLength(), 0u) << c.what;
        EXPECT_EQ(string->GetGlyphSet(), nullptr) << c.what;
        // The sum runs over the textures of the earlier cases as well; their strings ended with
        // their loop pass, so they add nothing.
        EXPECT_EQ(textures.LiveReferences(), 0) << c.what;
        // Both switches go back to off because the next pass starts with a SetText that has to
        // work.
        glyphs.refuseOpen = false;
        textures.refuse = false;
    }
    EXPECT_EQ(NewString()->SetText(nullptr, Font16()), QV_INVALIDPARAMS);
}

// An empty text needs no glyph set, and laying out no characters succeeds. One character without a
// set is refused, and the string can still be laid out afterwards.
TEST_F(TextStringTest, WithoutGlyphsOnlyAnEmptyTextBinds) {
    const QVRef<CTextString> string = NewString();
    EXPECT_EQ(string->BindGlyphs(u"", nullptr), QV_OK);
    EXPECT_TRUE(string->Layout(100));
    EXPECT_EQ(string->BindGlyphs(u"a", nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(string->GetLength(), 0u);
    EXPECT_TRUE(string->Layout(100));
}

TEST(BreakingSpace, IsTheWhiteSpaceWithoutTheNoBreakSpaces) {
    // U+00A0, U+2007 and U+202F are white space that forbids a break; U+2007 lies inside the run
    // from U+2000 to U+200A, so a plain range test would get it wrong. U+200B and U+FEFF have no
    // width and are not white space in Unicode.
    const std::pair<char16_t, bool> table[] = {
        {u' ', true},     {u'\t', true},    {u'\n', true},    {u'\r', true},    {0x0085, true},
        {0x1680, true},   {0x2000, true},   {0x200A, true},   {0x2028, true},   {0x3000, true},
        {0x00A0, false},  {0x2007, false},  {0x202F, false},  {0x200B, false},  {u'a', false},
        {0xFEFF, false},  {0x0000, false},
    };
    for (const auto& [c, breaking] : table) EXPECT_EQ(r_IsBreakingSpace(c), breaking) << std::hex << int(c);
}

}  // namespace
