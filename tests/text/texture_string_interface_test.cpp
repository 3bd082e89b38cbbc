// The glyph-text interface over a fake glyph seam, fake texture handles and
// a recording draw target: every slot's arguments, the string slots and the
// four render slots.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/text/glyph_set.h"
#include "render/text/text_string.h"
#include "render/text/texture_string_interface.h"
#include "text/support/glyph_fakes.h"

namespace {

using text_test::BoxFace;
using text_test::FakeGlyphRasterizer;
using text_test::FakeTextures;
using text_test::RecordingDrawTarget;

using Call = RecordingDrawTarget::Call;

// ReadsTheStringBack expects this face name and height to come back from the string; the remaining
// fields are 0.
CFontDesc Font16() {
    CFontDesc desc = {};
    std::strcpy(desc.face, "Face");
    desc.height = 16;
    return desc;
}

// Passed as the axes and the scale, these leave text upright and at its own size, so the tests can
// expect a quad at the position plus pen plus glyph box, in pixels.
const QVFloatPt kOrigin{0.0f, 0.0f};
const QVFloatPt kRight{1.0f, 0.0f};
const QVFloatPt kDown{0.0f, 1.0f};
const QVFloatPt kOne{1.0f, 1.0f};

class TextureStringTest : public ::testing::Test {
protected:
    // The body of the destructor runs before the members are destroyed, so the strings release
    // their sets while the texture hooks are still installed. It drops one reference per string; a
    // test that adds more must release them itself.
    ~TextureStringTest() override {
        for (CTextString* string : strings_) text.ReleaseTextString(string);
    }

    // A string released at the end of the test.
    CTextString* Make(const char16_t* characters) {
        const CFontDesc font = Font16();
        CTextString* const string = text.CreateTextString(characters, &font);
        // A failed creation gives null, which is passed on to the test but not kept for release.
        if (string) strings_.push_back(string);
        return string;
    }

    IQVTextureString& text = r_GetTextureStringInterface();
    // The face has more characters than any one string here uses. A character can therefore be
    // missing from a string's glyph set while the face has it, as 'z' is in several tests. The
    // line feed is not among them.
    FakeGlyphRasterizer glyphs{BoxFace(u"abcdefghijklmnopqrstuvwxyzABC ")};
    FakeTextures textures;
    RecordingDrawTarget draw;

private:
    std::vector<CTextString*> strings_;
};

TEST_F(TextureStringTest, EverySlotRefusesNullAndOutOfRangeArguments) {
    CTextString* const string = Make(u"abc");
    ASSERT_NE(string, nullptr);
    CTextString* const bare = Make(u"");  // has glyphs, but no characters
    ASSERT_NE(bare, nullptr);
    // A string with no glyph set: a shared text over a set that lacked a character.
    CTextString* const empty = text.CreateTextStringShared(u"", bare);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(text.SetTextStringTextShared(empty, u"z", string), QV_INVALIDPARAMS);
    const CFontDesc font = Font16();
    IQVDrawPrim* const prim = draw.AsDrawPrim();
    QVRect rect;
    QVFloatPt point;
    std::uint32_t count = 0;
    char16_t buffer[8];
    CFontDesc desc;
    CTextureHandle* texture = nullptr;
    const QVRect clip{0, 0, 100, 100};

    // The slots differ in their parameters, so each call is wrapped in a lambda and runs in the
    // loop below. The number that starts the name is the number of the slot.
    struct Case {
        const char* slot;
        std::function<QVResult()> call;
        QVResult expected;
    };
    // A row spoils one argument and keeps the others valid, so its result can be put down to that
    // argument. Most refusals give QV_INVALIDPARAMS, but UninstallFont gives QV_ERROR for null,
    // and releasing or referencing a null string is a harmless QV_OK. Index 3 is the first past
    // the end of "abc", whose characters are 0 to 2; for the string without characters index 0 is
    // already past the end.
    const Case cases[] = {
        {"3 UninstallFont null", [&] { return text.UninstallFont(nullptr); }, QV_ERROR},
        {"6 WrapTextString null", [&] { return text.WrapTextString(nullptr, 10); }, QV_INVALIDPARAMS},
        {"7 SetTextStringText null string", [&] { return text.SetTextStringText(nullptr, u"a", &font); },
         QV_INVALIDPARAMS},
        {"7 null text", [&] { return text.SetTextStringText(string, nullptr, &font); }, QV_INVALIDPARAMS},
        {"7 null font", [&] { return text.SetTextStringText(string, u"a", nullptr); }, QV_INVALIDPARAMS},
        {"8 SetTextStringTextShared null string", [&] { return text.SetTextStringTextShared(nullptr, u"a", string); },
         QV_INVALIDPARAMS},
        {"8 null text", [&] { return text.SetTextStringTextShared(string, nullptr, string); }, QV_INVALIDPARAMS},
        {"8 null other", [&] { return text.SetTextStringTextShared(string, u"a", nullptr); }, QV_INVALIDPARAMS},
        {"9 GetTextStringExtents null string", [&] { return text.GetTextStringExtents(nullptr, &rect); },
         QV_INVALIDPARAMS},
        {"9 null output", [&] { return text.GetTextStringExtents(string, nullptr); }, QV_INVALIDPARAMS},
        {"10 GetTextStringLength null string", [&] { return text.GetTextStringLength(nullptr, &count); },
         QV_INVALIDPARAMS},
        {"10 null output", [&] { return text.GetTextStringLength(string, nullptr); }, QV_INVALIDPARAMS},
        {"11 GetTextStringText null string", [&] { return text.GetTextStringText(nullptr, buffer, 8); },
         QV_INVALIDPARAMS},
        {"11 null buffer", [&] { return text.GetTextStringText(string, nullptr, 8); }, QV_INVALIDPARAMS},
        {"11 length 0", [&] { return text.GetTextStringText(string, buffer, 0); }, QV_INVALIDPARAMS},
        {"12 GetTextStringFont null string", [&] { return text.GetTextStringFont(nullptr, &desc); }, QV_INVALIDPARAMS},
        {"12 null output", [&] { return text.GetTextStringFont(string, nullptr); }, QV_INVALIDPARAMS},
        {"12 no glyph set", [&] { return text.GetTextStringFont(empty, &desc); }, QV_INVALIDPARAMS},
        {"13 GetTextStringTexture null string", [&] { return text.GetTextStringTexture(nullptr, &texture); },
         QV_INVALIDPARAMS},
        {"13 null output", [&] { return text.GetTextStringTexture(string, nullptr); }, QV_INVALIDPARAMS},
        {"13 no glyph set", [&] { return text.GetTextStringTexture(empty, &texture); }, QV_INVALIDPARAMS},
        {"14 GetCharacterInfo null string",
         [&] { return text.GetCharacterInfo(nullptr, 0, &rect, &rect, &point, &point); }, QV_INVALIDPARAMS},
        {"14 index past the end", [&] { return text.GetCharacterInfo(string, 3, &rect, &rect, &point, &point); },
         QV_INVALIDPARAMS},
        {"14 a string without characters", [&] { return text.GetCharacterInfo(bare, 0, &rect, &rect, &point, &point); },
         QV_INVALIDPARAMS},
        {"14 null cell", [&] { return text.GetCharacterInfo(string, 0, nullptr, &rect, &point, &point); },
         QV_INVALIDPARAMS},
        {"14 null box", [&] { return text.GetCharacterInfo(string, 0, &rect, nullptr, &point, &point); },
         QV_INVALIDPARAMS},
        {"14 null position", [&] { return text.GetCharacterInfo(string, 0, &rect, &rect, nullptr, &point); },
         QV_INVALIDPARAMS},
        {"14 null size", [&] { return text.GetCharacterInfo(string, 0, &rect, &rect, &point, nullptr); },
         QV_INVALIDPARAMS},
        {"15 ReleaseTextString null", [&] { return text.ReleaseTextString(nullptr); }, QV_OK},
        {"16 AddRefTextString null", [&] { return text.AddRefTextString(nullptr); }, QV_OK},
        {"17 SetTextBlendMode null", [&] { return text.SetTextBlendMode(nullptr); }, QV_INVALIDPARAMS},
        {"18 RenderString null string",
         [&] { return text.RenderString(nullptr, prim, kOrigin, 0, kOrigin, kRight, kDown, kOne, false); },
         QV_INVALIDPARAMS},
        {"18 null draw-prim",
         [&] { return text.RenderString(string, nullptr, kOrigin, 0, kOrigin, kRight, kDown, kOne, false); },
         QV_INVALIDPARAMS},
        {"18 no glyph set",
         [&] { return text.RenderString(empty, prim, kOrigin, 0, kOrigin, kRight, kDown, kOne, false); },
         QV_INVALIDPARAMS},
        {"19 RenderStringClipped null string",
         [&] { return text.RenderStringClipped(nullptr, prim, clip, kOrigin, 0, kOrigin, false); }, QV_INVALIDPARAMS},
        {"19 null draw-prim",
         [&] { return text.RenderStringClipped(string, nullptr, clip, kOrigin, 0, kOrigin, false); },
         QV_INVALIDPARAMS},
        {"19 no glyph set", [&] { return text.RenderStringClipped(empty, prim, clip, kOrigin, 0, kOrigin, false); },
         QV_INVALIDPARAMS},
        {"20 RenderText null string",
         [&] { return text.RenderText(nullptr, u"a", prim, kOrigin, 0, kRight, kDown, kOne); }, QV_INVALIDPARAMS},
        {"20 null text", [&] { return text.RenderText(string, nullptr, prim, kOrigin, 0, kRight, kDown, kOne); },
         QV_INVALIDPARAMS},
        {"20 null draw-prim",
         [&] { return text.RenderText(string, u"a", nullptr, kOrigin, 0, kRight, kDown, kOne); }, QV_INVALIDPARAMS},
        {"20 no glyph set", [&] { return text.RenderText(empty, u"a", prim, kOrigin, 0, kRight, kDown, kOne); },
         QV_INVALIDPARAMS},
        {"21 RenderTextClipped null string",
         [&] { return text.RenderTextClipped(nullptr, u"a", prim, clip, kOrigin, 0); }, QV_INVALIDPARAMS},
        {"21 null text", [&] { return text.RenderTextClipped(string, nullptr, prim, clip, kOrigin, 0); },
         QV_INVALIDPARAMS},
        {"21 null draw-prim", [&] { return text.RenderTextClipped(string, u"a", nullptr, clip, kOrigin, 0); },
         QV_INVALIDPARAMS},
        {"21 no glyph set", [&] { return text.RenderTextClipped(empty, u"a", prim, clip, kOrigin, 0); },
         QV_INVALIDPARAMS},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.slot;
    // The refused render and blend slots must return before they touch the target: not even a
    // texture may have been set.
    EXPECT_TRUE(draw.calls.empty());

    // The slots that hand out objects give null instead.
    EXPECT_STREQ(text.GetClassName(), "CQVTextureString");
    EXPECT_EQ(text.InstallFont(nullptr), nullptr);
    EXPECT_EQ(text.CreateTextString(nullptr, &font), nullptr);
    EXPECT_EQ(text.CreateTextString(u"a", nullptr), nullptr);
    EXPECT_EQ(text.CreateTextStringShared(nullptr, string), nullptr);
    EXPECT_EQ(text.CreateTextStringShared(u"a", nullptr), nullptr);
    // Comes last because the rows above still use the string, and the fixture does not know of it.
    text.ReleaseTextString(empty);
}

TEST_F(TextureStringTest, CreatedStringsHoldOneReferenceAndFailuresLeaveNothing) {
    // A base for the last check, which then counts just the sets made in this test.
    const std::uint32_t before = r_GlyphSetsInUse();
    CTextString* const string = Make(u"abc");
    ASSERT_NE(string, nullptr);
    // CTextString::Create starts at 0, so the interface has added the reference that the caller
    // owns and must release.
    EXPECT_EQ(string->GetRefCount(), 1u);
    text.AddRefTextString(string);
    EXPECT_EQ(string->GetRefCount(), 2u);
    // Undoes the AddRef and leaves the one reference that the fixture releases.
    text.ReleaseTextString(string);

    CTextString* const shared = text.CreateTextStringShared(u"cab", string);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetRefCount(), 1u);
    // The set of "abc" has no 'z'. Creation gives null here, while setting such a text on an
    // existing string leaves that string alive but empty.
    EXPECT_EQ(text.CreateTextStringShared(u"cabz", string), nullptr);
    text.ReleaseTextString(shared);

    glyphs.refuseOpen = true;
    // The characters and the font are the same as before, yet creation fails: the font is opened
    // again instead of the living set being reused.
    EXPECT_EQ(Make(u"abc"), nullptr);
    // One set remains, that of the first string. The shared string used the same one, and neither
    // failure left a set behind.
    EXPECT_EQ(r_GlyphSetsInUse(), before + 1);
}

TEST_F(TextureStringTest, ReadsTheStringBack) {
    CTextString* const string = Make(u"abcde");
    ASSERT_NE(string, nullptr);
    std::uint32_t length = 0;
    ASSERT_EQ(text.GetTextStringLength(string, &length), QV_OK);
    EXPECT_EQ(length, 5u);

    char16_t buffer[8];
    // The filler shows how far a read writes into the buffer.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The length counts the terminator: 3 leaves room for "ab" and the closing zero in buffer[2],
    // so buffer[3] keeps its filler. A text that is too long is cut and the call still succeeds.
    ASSERT_EQ(text.GetTextStringText(string, buffer, 3), QV_OK);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(buffer[3], u'#') << "nothing past the length is written";
    ASSERT_EQ(text.GetTextStringText(string, buffer, 8), QV_OK);
    EXPECT_EQ(std::u16string(buffer), u"abcde");

    CFontDesc font;
    ASSERT_EQ(text.GetTextStringFont(string, &font), QV_OK);
    EXPECT_STREQ(font.face, "Face");
    EXPECT_EQ(font.height, 16);

    QVRect extents;
    ASSERT_EQ(text.GetTextStringExtents(string, &extents), QV_OK);
    EXPECT_EQ(extents.right, 50);
    EXPECT_EQ(extents.bottom, 16);
    // At width 25 a third character would end at 30, so the lines become "ab", "cd" and "e": 20
    // wide and 3 times 16, or 48, high.
    ASSERT_EQ(text.WrapTextString(string, 25), QV_OK);
    ASSERT_EQ(text.GetTextStringExtents(string, &extents), QV_OK);
    EXPECT_EQ(extents.right, 20);
    EXPECT_EQ(extents.bottom, 48);

    QVRect cell, box;
    QVFloatPt position, size;
    // Index 2 is 'c', which the wrap above moved to the start of the second line, hence the cell
    // from (0, 16) to (10, 32). The box is the one in the glyph record and does not move with the
    // layout; position and size are the glyph's place in the texture.
    ASSERT_EQ(text.GetCharacterInfo(string, 2, &cell, &box, &position, &size), QV_OK);
    EXPECT_EQ((std::vector<int>{cell.left, cell.top, cell.right, cell.bottom}), (std::vector<int>{0, 16, 10, 32}));
    const GlyphRecord* c = string->GetGlyphSet()->FindGlyph(u'c');
    EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
              (std::vector<int>{c->left, c->top, c->right, c->bottom}));
    EXPECT_FLOAT_EQ(position.x, c->u);
    EXPECT_FLOAT_EQ(position.y, c->v);
    EXPECT_FLOAT_EQ(size.x, c->textureWidth);
    EXPECT_FLOAT_EQ(size.y, c->textureHeight);
}

TEST_F(TextureStringTest, TheTextureComesWithAReferenceForTheCaller) {
    CTextString* const string = Make(u"ab");
    ASSERT_NE(string, nullptr);
    CTextureHandle* texture = nullptr;
    ASSERT_EQ(text.GetTextStringTexture(string, &texture), QV_OK);
    ASSERT_EQ(texture, string->GetGlyphSet()->GetTexture());
    // One reference belongs to the glyph set and one to the caller of GetTextStringTexture.
    EXPECT_EQ(text_test::AsFake(texture)->refs, 2);
    // Done on the record itself, in place of a call through the hooks. The string is the only one
    // made here, so its texture is the first record.
    textures.made[0]->refs -= 1;  // the caller's release
}

TEST_F(TextureStringTest, SixtyFiveGlyphsDrawAsBatchesOf64And1WithTheTextureAroundEach) {
    // One more than a batch holds. All are the same visible letter on one unwrapped line, so the
    // quad count equals the character count.
    const std::u16string characters(65, u'a');
    CTextString* const string = Make(characters.c_str());
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(text.RenderString(string, draw.AsDrawPrim(), kOrigin, 0xFFFFFFFFu, kOrigin, kRight, kDown, kOne, false),
              QV_OK);
    CTextureHandle* const texture = string->GetGlyphSet()->GetTexture();
    // Two batches of three calls: set the texture, draw, set no texture. The index 3 * batch below
    // relies on this grouping.
    ASSERT_EQ(draw.calls.size(), 6u);
    for (std::size_t batch = 0; batch < 2; ++batch) {
        EXPECT_EQ(draw.calls[3 * batch].kind, Call::Texture);
        EXPECT_EQ(draw.calls[3 * batch].texture, texture);
        EXPECT_EQ(draw.calls[3 * batch + 1].kind, Call::Draw);
        EXPECT_EQ(draw.calls[3 * batch + 2].kind, Call::Texture);
        EXPECT_EQ(draw.calls[3 * batch + 2].texture, nullptr);
    }
    EXPECT_EQ(draw.BatchSizes(), (std::vector<std::size_t>{64, 1}));
    // The texture was held only while drawing.
    EXPECT_EQ(text_test::AsFake(texture)->refs, 1);
}

TEST_F(TextureStringTest, OnlyVisibleCharactersAreDrawnAtTheirPlaces) {
    CTextString* const string = Make(u"ab c");
    ASSERT_NE(string, nullptr);
    // The 'c' would end at 40, past 35, so the line breaks at the space. Three visible characters
    // remain, which gives 12 vertices at 4 per quad.
    ASSERT_EQ(text.WrapTextString(string, 35), QV_OK);  // "ab" / "c", the space hidden
    ASSERT_EQ(text.RenderString(string, draw.AsDrawPrim(), QVFloatPt{100, 50}, 0xFF00FF00u, kOrigin, kRight, kDown,
                                kOne, false),
              QV_OK);
    const std::vector<GlyphVertex> vertices = draw.AllVertices();
    ASSERT_EQ(vertices.size(), 12u);
    const GlyphRecord* a = string->GetGlyphSet()->FindGlyph(u'a');
    // Each quad's top-left corner: position + pen + glyph box - half a pixel.
    const float expected[3][2] = {{100.0f + a->left, 50.0f + a->top},
                                  {110.0f + a->left, 50.0f + a->top},
                                  {100.0f + a->left, 66.0f + a->top}};
    for (int quad = 0; quad < 3; ++quad) {
        // The first vertex of a quad is its top-left corner.
        EXPECT_FLOAT_EQ(vertices[4 * quad].x, expected[quad][0] - 0.5f) << quad;
        EXPECT_FLOAT_EQ(vertices[4 * quad].y, expected[quad][1] - 0.5f) << quad;
        EXPECT_EQ(vertices[4 * quad].colour, 0xFF00FF00u);
    }
}

TEST_F(TextureStringTest, AClippedGlyphHalfOutsideDrawsHalfItsWidthAndTexture) {
    CTextString* const string = Make(u"a");
    ASSERT_NE(string, nullptr);
    const GlyphRecord* a = string->GetGlyphSet()->FindGlyph(u'a');
    // The glyph is 9 wide: placed half a pixel off, its middle is a whole pixel.
    const float left = 10.5f + static_cast<float>(a->left);
    // With a->left at 0, for example, the glyph would run from 10.5 to 19.5 and its middle would
    // be 10.5 + 4.5 = 15, a whole number that a clip rectangle can hold. Another whole a->left
    // just shifts this.
    const auto half = static_cast<std::int32_t>(left + static_cast<float>(a->Width()) / 2);
    // With an even width the middle would end in .5, the cast above would cut it off and the clip
    // would no longer halve the glyph.
    ASSERT_EQ(a->Width() % 2, 1);
    ASSERT_EQ(text.RenderStringClipped(string, draw.AsDrawPrim(), QVRect{0, 0, half, 480}, QVFloatPt{10.5f, 10}, 0,
                                       kOrigin, false),
              QV_OK);
    const std::vector<GlyphVertex> vertices = draw.AllVertices();
    ASSERT_EQ(vertices.size(), 4u);
    // The left edge carries the half pixel shift and the cut edge lies on the clip itself, so 0.5
    // is added back before measuring. In the example above that is 15 - (10 + 0.5) = 4.5, half of
    // 9.
    EXPECT_FLOAT_EQ(vertices[1].x - (vertices[0].x + 0.5f), static_cast<float>(a->Width()) / 2);
    // The texture is cut in the same proportion as the quad; otherwise the whole glyph would be
    // squeezed into half its width.
    EXPECT_FLOAT_EQ(vertices[1].u - vertices[0].u, a->textureWidth / 2);
    // Wholly outside: no quad, no draw.
    draw.calls.clear();
    ASSERT_EQ(text.RenderStringClipped(string, draw.AsDrawPrim(), QVRect{0, 0, 5, 5}, QVFloatPt{10, 10}, 0, kOrigin,
                                       false),
              QV_OK);
    EXPECT_TRUE(draw.calls.empty());
}

TEST_F(TextureStringTest, OtherTextUsesTheGlyphsOnLinesOfItsOwn) {
    CTextString* const string = Make(u"abc");
    ASSERT_NE(string, nullptr);
    // 'z' is in the face but not in the string's glyphs: left out.
    ASSERT_EQ(text.RenderText(string, u"ba\nzc", draw.AsDrawPrim(), kOrigin, 0, kRight, kDown, kOne), QV_OK);
    const std::vector<GlyphVertex> vertices = draw.AllVertices();
    // Three quads, for b, a and c. The line feed draws nothing but still starts a new line, though
    // the string's glyphs have none for it.
    ASSERT_EQ(vertices.size(), 12u);
    const GlyphRecord* a = string->GetGlyphSet()->FindGlyph(u'a');
    const GlyphRecord* b = string->GetGlyphSet()->FindGlyph(u'b');
    // The letters share one box, so their places in the texture are what tells which glyph a quad
    // shows.
    EXPECT_FLOAT_EQ(vertices[0].u, b->u);
    EXPECT_FLOAT_EQ(vertices[4].u, a->u);
    EXPECT_FLOAT_EQ(vertices[4].x, 10.0f + a->left - 0.5f);
    // The quad of 'c' starts at pen 0: the skipped 'z' before it does not advance the pen either.
    EXPECT_FLOAT_EQ(vertices[8].x, 0.0f + a->left - 0.5f);
    EXPECT_FLOAT_EQ(vertices[8].y, 16.0f + a->top - 0.5f);

    draw.calls.clear();
    // The clip ends at y 10. The first line's boxes rest on the baseline at 12, so they are cut
    // but still drawn, 2 quads of 4 vertices; the second line starts at 16.
    ASSERT_EQ(text.RenderTextClipped(string, u"ab\nc", draw.AsDrawPrim(), QVRect{0, 0, 640, 10}, kOrigin, 0), QV_OK);
    EXPECT_EQ(draw.AllVertices().size(), 8u) << "the second line lies below the clip";
}

TEST_F(TextureStringTest, BlendSlotSetsTheTranslucentModeOnTheDrawPrim) {
    ASSERT_EQ(text.SetTextBlendMode(draw.AsDrawPrim()), QV_OK);
    // The slot sends the mode alone; it sets no texture and draws nothing.
    ASSERT_EQ(draw.calls.size(), 1u);
    EXPECT_EQ(draw.calls[0].kind, Call::Blend);
    EXPECT_EQ(draw.calls[0].mode, 2);
}

// Does not use the fixture, since that would install a RecordingDrawTarget and with it a way from
// the draw-prim to a target. The glyph and texture fakes are still needed to create the string,
// and as locals they outlive its release at the end.
TEST(TextureStringWithoutDrawPrim, RenderSlotsRefuseWhileNoDrawPrimCanBeReached) {
    FakeGlyphRasterizer glyphs(BoxFace(u"a"));
    FakeTextures textures;
    IQVTextureString& text = r_GetTextureStringInterface();
    const CFontDesc font = Font16();
    CTextString* const string = text.CreateTextString(u"a", &font);
    ASSERT_NE(string, nullptr);
    // Any pointer that is not null will do, because no target function is installed to turn it
    // into a target. It gets past the null check, so the expected result is QV_ERROR and not the
    // QV_INVALIDPARAMS of a null draw-prim.
    alignas(8) char standIn[8];
    IQVDrawPrim* const prim = reinterpret_cast<IQVDrawPrim*>(standIn);
    EXPECT_EQ(text.RenderString(string, prim, kOrigin, 0, kOrigin, kRight, kDown, kOne, false), QV_ERROR);
    EXPECT_EQ(text.SetTextBlendMode(prim), QV_ERROR);
    text.ReleaseTextString(string);
}

}  // namespace
