// The console's and graphs' render services over the real renderer on the
// recording device: the screen, glyph texts of the text interface (a fake
// face), images and texture handles of the texture manager.
#include <gtest/gtest.h>

#include "client/interface/render_services_adapter.h"
#include "core/render_services/render_services.h"
#include "render/textures/texture_handle.h"
#include "tests/render/support/renderer_fixture.h"
#include "text/support/glyph_fakes.h"

namespace {

class RenderServicesAdapter : public render_test::Renderer {
protected:
    // Bound when the fixture is constructed, before any Start, so the same reference serves with
    // and without a device.
    IRenderServices& services = cl_GetRenderServicesAdapter();
};

TEST_F(RenderServicesAdapter, TheScreenIsTheRenderersAndAbsentWithoutADevice) {
    // Starting from 7 shows that the failing call itself writes the zeros; starting from 0 would
    // prove nothing.
    std::uint32_t width = 7;
    std::uint32_t height = 7;
    EXPECT_FALSE(services.GetScreenSize(&width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    ASSERT_TRUE(services.GetScreenSize(&width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
}

TEST_F(RenderServicesAdapter, GlyphTextsGiveTheirCharactersLayoutCells) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    // Has to exist before the text is created, as it records the face and height asked for.
    text_test::FakeGlyphRasterizer glyphs(text_test::BoxFace(u"ab"));
    RenderFontRequest font{"Face", 16, 0};
    RenderGlyphText* const text = services.CreateGlyphText(u"ab", font);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(glyphs.requests.size(), 1u);
    EXPECT_EQ(glyphs.requests[0].face, "Face");
    EXPECT_EQ(glyphs.requests[0].height, 16);

    RenderRect rect{};
    ASSERT_TRUE(services.GetCharacterRect(text, 1, &rect));
    // Indices count from zero, so 1 is the "b". Its cell begins where the 10 wide "a" ends and
    // runs from 10 to 20.
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 20) << "the cell is the advance wide";
    EXPECT_EQ(rect.top, 0);
    EXPECT_GT(rect.bottom, rect.top);
    // The text has two characters, so index 2 is the first one outside it.
    EXPECT_FALSE(services.GetCharacterRect(text, 2, &rect)) << "past the text";
    EXPECT_FALSE(services.GetCharacterRect(nullptr, 0, &rect));
    services.ReleaseGlyphText(text);
    EXPECT_EQ(CTextureHandle::InUse(), 0u) << "the glyph texture went with the text";
}

TEST_F(RenderServicesAdapter, ImagesAndTextureHandlesAreMadeAndGiven) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    RenderImage* const image = services.CreateImage(64, 16);
    ASSERT_NE(image, nullptr);
    services.FreeImage(image);
    // A width of zero gives null instead of an empty image.
    EXPECT_EQ(services.CreateImage(0, 16), nullptr);

    // Handles are counted against this starting value, so the check holds whatever the renderer
    // already has in use.
    const std::uint32_t before = CTextureHandle::InUse();
    RenderTexture* const texture = services.AllocTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(CTextureHandle::InUse(), before + 1);
    services.ReleaseTexture(texture);
    EXPECT_EQ(CTextureHandle::InUse(), before);
}

}  // namespace
