// Glyph text drawn through the draw-prim on the GL backend: a BDF fixture
// face written by the test, its glyph texture made by the texture manager,
// and every pixel of the drawn text read back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/drawprim/draw_prim.h"
#include "render/interface/renderer_interface.h"
#include "render/text/texture_string_interface.h"
#include "render/textures/texture_handle.h"
#include "support/gl_draw_prim_fixture.h"
#include "support/gl_test_util.h"
#include "support/temp_folder.h"
#include "text/support/bdf_fonts.h"

namespace {

constexpr std::uint32_t kBackground = 0xFF000000u;

using Ink = std::set<std::pair<int, int>>;

class GLTextureString : public render_test::GLDrawPrimRenderer {
protected:
    void SetUp() override {
        GLDrawPrimRenderer::SetUp();
        if (HasFatalFailure()) return;
        glyph_UseEmptyFontConfig();
        fontPath_ = temp_.WriteFile("bitmap.bdf", text_test::BdfText(bdf_));
        ASSERT_TRUE(glyph_GetRasterizer().InstallFontFile(fontPath_.c_str()));
        ASSERT_EQ(r_GetRendererInterface().Start3D(), QV_OK);
        ASSERT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour | kClearDepth, kBackground), QV_OK);
    }
    void TearDown() override {
        if (string_) text_.ReleaseTextString(string_);
        EXPECT_EQ(CTextureHandle::InUse(), 0u) << "the glyph texture went with the string";
        if (!fontPath_.empty()) glyph_GetRasterizer().RemoveFontFile(fontPath_.c_str());
        GLDrawPrimRenderer::TearDown();
    }

    CTextString* Make(const char16_t* text) {
        CFontDesc font = {};
        std::strcpy(font.face, text_test::kBitmapFamily);
        font.height = bdf_.ascent + bdf_.descent;
        string_ = text_.CreateTextString(text, &font);
        return string_;
    }

    // The pixels that differ from the background.
    static Ink Drawn(std::uint32_t colour) {
        const std::vector<std::uint32_t> screen = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
        EXPECT_EQ(screen.size(), std::size_t{kWidth} * kHeight);
        Ink ink;
        for (std::uint32_t y = 0; y < kHeight && !screen.empty(); ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t pixel = screen[y * kWidth + x] & 0x00FFFFFFu;
                if (pixel == (kBackground & 0x00FFFFFFu)) continue;
                EXPECT_EQ(pixel, colour & 0x00FFFFFFu) << "a bitmap face inks fully: " << x << ", " << y;
                ink.insert({static_cast<int>(x), static_cast<int>(y)});
            }
        }
        return ink;
    }

    // Each character's ink in its cell, the cells side by side from (left, top).
    Ink Expected(const char* text, int left, int top) const {
        Ink ink;
        for (const char* c = text; *c; ++c) {
            const BdfGlyph& glyph = text_test::GlyphOf(bdf_, *c);
            for (const auto& [x, y] : text_test::InkInCell(bdf_, glyph)) ink.insert({left + x, top + y});
            left += glyph.advance;
        }
        return ink;
    }

    IQVTextureString& text_ = r_GetTextureStringInterface();
    const BdfFont bdf_ = text_test::BitmapFont();
    TempFolder temp_;
    std::string fontPath_;
    CTextString* string_ = nullptr;
};

TEST_F(GLTextureString, AStringDrawsItsGlyphsPixelForPixel) {
    ASSERT_NE(Make(u"Aig"), nullptr);
    ASSERT_EQ(text_.SetTextBlendMode(&r_DrawPrim()), QV_OK);
    constexpr std::uint32_t kColour = 0xFF40C0FFu;
    ASSERT_EQ(text_.RenderString(string_, &r_DrawPrim(), QVFloatPt{100, 50}, kColour, QVFloatPt{0, 0},
                                 QVFloatPt{1, 0}, QVFloatPt{0, 1}, QVFloatPt{1, 1}, false),
              QV_OK);
    EXPECT_EQ(Drawn(kColour), Expected("Aig", 100, 50));
}

TEST_F(GLTextureString, OtherTextAndAClipDrawOnlyWhatTheyHold) {
    ASSERT_NE(Make(u"Aig"), nullptr);
    ASSERT_EQ(text_.SetTextBlendMode(&r_DrawPrim()), QV_OK);
    // Lines of their own, a cell apart; 'Z' is not among the string's glyphs.
    ASSERT_EQ(text_.RenderText(string_, u"gA\niZ", &r_DrawPrim(), QVFloatPt{20, 30}, 0xFFFFFFFFu, QVFloatPt{1, 0},
                               QVFloatPt{0, 1}, QVFloatPt{1, 1}),
              QV_OK);
    Ink expected = Expected("gA", 20, 30);
    const Ink second = Expected("i", 20, 30 + bdf_.ascent + bdf_.descent);
    expected.insert(second.begin(), second.end());
    EXPECT_EQ(Drawn(0xFFFFFFFFu), expected);

    // A clip ending between the 'A' and the 'i' leaves the 'A' whole and
    // the glyphs past it undrawn.
    ASSERT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour, kBackground), QV_OK);
    ASSERT_EQ(text_.RenderStringClipped(string_, &r_DrawPrim(), QVRect{0, 0, 306, 480}, QVFloatPt{300, 200},
                                        0xFFFFFFFFu, QVFloatPt{0, 0}, false),
              QV_OK);
    EXPECT_EQ(Drawn(0xFFFFFFFFu), Expected("A", 300, 200));
}

}  // namespace
