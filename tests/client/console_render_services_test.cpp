// The console window's font and a shown graph's render objects on the real
// text strings and texture manager over the recording device, with the BDF
// fixture face installed in the glyph seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>
#include <string>

#include "client/commands/client_commands.h"
#include "client/interface/render_services_adapter.h"
#include "core/console/client_console.h"
#include "core/console/console_print.h"
#include "core/console/console_view.h"
#include "core/graphs/perf_graph_mgr.h"
#include "core/render_services/render_services.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/text/texture_string_interface.h"
#include "render/textures/texture_handle.h"
#include "sdk/qv_texture_string.h"
#include "support/temp_folder.h"
#include "tests/render/support/renderer_fixture.h"
#include "text/support/bdf_fonts.h"
#include "text/support/glyph_fakes.h"

namespace {

// The adapter with its live objects counted, and texture handles refused on
// request.
class CountingServices : public IRenderServices {
public:
    IRenderServices& real = cl_GetRenderServicesAdapter();
    int glyphTexts = 0;
    // Rises with each successful creation and never falls, while glyphTexts follows the live
    // objects. A remade font therefore shows as one more made with still one alive.
    int glyphTextsMade = 0;
    int images = 0;
    int textures = 0;
    bool refuseTextures = false;

    bool GetScreenSize(std::uint32_t* width, std::uint32_t* height) override {
        return real.GetScreenSize(width, height);
    }
    RenderGlyphText* CreateGlyphText(const char16_t* text, const RenderFontRequest& font) override {
        RenderGlyphText* const made = real.CreateGlyphText(text, font);
        // A refused creation is not counted, because no release will follow to balance it.
        if (made) {
            ++glyphTexts;
            ++glyphTextsMade;
        }
        return made;
    }
    bool GetCharacterRect(RenderGlyphText* text, std::uint32_t index, RenderRect* rect) override {
        return real.GetCharacterRect(text, index, rect);
    }
    void ReleaseGlyphText(RenderGlyphText* text) override {
        // Counted down without looking at the pointer, so releasing an object twice leaves a
        // negative count, which the check for 0 in TearDown catches.
        --glyphTexts;
        real.ReleaseGlyphText(text);
    }
    RenderImage* CreateImage(std::uint32_t width, std::uint32_t height) override {
        RenderImage* const made = real.CreateImage(width, height);
        if (made) ++images;
        return made;
    }
    void FreeImage(RenderImage* image) override {
        --images;
        real.FreeImage(image);
    }
    RenderTexture* AllocTexture() override {
        // Refuses before the adapter is asked, so the refusal itself takes no texture handle.
        if (refuseTextures) return nullptr;
        RenderTexture* const made = real.AllocTexture();
        if (made) ++textures;
        return made;
    }
    void ReleaseTexture(RenderTexture* texture) override {
        --textures;
        real.ReleaseTexture(texture);
    }
};

// Given to Open as its line handler; the tests enter their lines through Console instead.
void IgnoreLine(const char*) {}

// Puts the counters between the console view or the graphs and the real adapter. Whatever a test
// leaves open is closed in TearDown, where the live counts must be back at 0.
class ConsoleRenderServices : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        // The console again, now with its commands.
        con_TermClientConsole();
        // Registered between ending the old console and starting the new one, so the commands are
        // in place when it is initialised.
        RegisterClientCommands();
        ASSERT_TRUE(con_InitClientConsole());
        glyph_UseEmptyFontConfig();
        fontPath_ = temp_.WriteFile("bitmap.bdf", text_test::BdfText(bdf_));
        ASSERT_TRUE(glyph_GetRasterizer().InstallFontFile(fontPath_.c_str()));
        // The graphs' face is the same bitmap under the graphs' family name.
        BdfFont graphFace = bdf_;
        // Must stay equal to the family name that the graphs ask for.
        graphFace.family = "Ariel";
        graphFontPath_ = temp_.WriteFile("graph.bdf", text_test::BdfText(graphFace));
        ASSERT_TRUE(glyph_GetRasterizer().InstallFontFile(graphFontPath_.c_str()));
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        // Swapped in before anything is opened. An object made through one set of services and
        // released through the other would put the counts out of balance.
        core_SetRenderServices(&services_);
        CConsoleView& view = con_GetView();
        ASSERT_TRUE(view.SetFont(text_test::kBitmapFamily));
        // Asks for the bitmap's own height, ascent plus descent.
        ASSERT_TRUE(view.SetFontSize(bdf_.ascent + bdf_.descent));
    }
    void TearDown() override {
        // The view and the graphs go first, while the counting services are still installed to
        // receive their releases. The services are unset before the fixture that owns them is
        // destroyed, and the renderer ends last.
        con_GetView().Close(true);
        CPerfGraphMgr::Instance().ClearPerfGraphList();
        EXPECT_EQ(services_.glyphTexts, 0);
        EXPECT_EQ(services_.images, 0);
        EXPECT_EQ(services_.textures, 0);
        EXPECT_EQ(CTextureHandle::InUse(), 0u) << "a texture outlived its owner";
        core_SetRenderServices(nullptr);
        for (const std::string& path : {fontPath_, graphFontPath_}) {
            // A path is empty if SetUp stopped at a failed assertion before writing that font;
            // TearDown still runs then.
            if (!path.empty()) glyph_GetRasterizer().RemoveFontFile(path.c_str());
        }
        Renderer::TearDown();
    }

    TempFolder temp_;
    const BdfFont bdf_ = text_test::BitmapFont();
    std::string fontPath_;
    std::string graphFontPath_;
    CountingServices services_;
};

TEST_F(ConsoleRenderServices, TheConsoleFontIsMadeOnOpeningRemadeBySettingsAndReleasedOnClosing) {
    CConsoleView& view = con_GetView();
    ASSERT_TRUE(view.Open(IgnoreLine, nullptr));
    // One in total, so setting the family and size in SetUp did not add a text of its own.
    EXPECT_EQ(services_.glyphTextsMade, 1);
    EXPECT_EQ(services_.glyphTexts, 1);
    EXPECT_EQ(CTextureHandle::InUse(), 1u) << "one glyph texture for the font";

    struct Case {
        const char* line;
        int made;
    };
    // The numbers are running totals, so the order of the cases matters: 1 from opening, 2 after
    // the family, 3 after the size, and still 3 after the line with a word too many. The family is
    // typed without quotes although it has three words.
    const Case cases[] = {
        {"ConsoleFont Qv Test Bitmap", 2},
        {"ConsoleFontSize 10", 3},
        {"ConsoleFontSize 10 12", 3},  // the usage line, nothing remade
    };
    for (const Case& c : cases) {
        Console(c.line);
        EXPECT_EQ(services_.glyphTextsMade, c.made) << c.line;
        // Still one alive after a remake, which shows that the old font was released and not just
        // replaced.
        EXPECT_EQ(services_.glyphTexts, 1) << c.line;
        EXPECT_EQ(CTextureHandle::InUse(), 1u) << c.line;
        EXPECT_NE(view.GetFont(), nullptr) << c.line;
    }
    // The rejected "10 12" left the size from the case before it.
    EXPECT_EQ(view.GetFontSize(), 10u);
    EXPECT_STREQ(view.GetTypeface(), text_test::kBitmapFamily);

    // TearDown closes the view a second time, which must not release anything again.
    view.Close(false);
    EXPECT_EQ(services_.glyphTexts, 0);
    EXPECT_EQ(CTextureHandle::InUse(), 0u) << "closing releases the glyph texture";
    EXPECT_EQ(view.GetFont(), nullptr);
}

TEST_F(ConsoleRenderServices, TheViewsMetricsAreTheGlyphSets) {
    CConsoleView& view = con_GetView();
    ASSERT_TRUE(view.Open(IgnoreLine, nullptr));
    // Widths are compared with the fixture's own glyph data, including the blank, which has an
    // advance even with nothing to draw.
    for (const char c : {'A', 'i', 'g', ' '}) {
        EXPECT_EQ(view.GetGlyphWidth(c), text_test::GlyphOf(bdf_, c).advance) << c;
    }
    // A character the face lacks is drawn as its default glyph.
    EXPECT_EQ(view.GetGlyphWidth('Z'), text_test::GlyphOf(bdf_, '?').advance);
    // One pixel more than the height of the face, which keeps neighbouring lines apart.
    EXPECT_EQ(view.GetLineHeight(), bdf_.ascent + bdf_.descent + 1);
}

// The game draws the visible lines with the view's font, newest at the
// bottom: every glyph stays inside the view's rectangle and the lines are one
// line height apart.
TEST_F(ConsoleRenderServices, TheVisibleLinesDrawnWithTheFontFitTheRectangle) {
    CConsoleView& view = con_GetView();
    ASSERT_TRUE(view.Open(IgnoreLine, nullptr));
    // Prints 40 lines to fill the window; the size check further down stops the test if there are
    // still too few to index.
    for (int i = 0; i < 40; ++i) con_Printf(0xFFFFFFFFu, 0, "Aig gA %d\n", i);
    const ConsolePixelRect rect = view.GetPixelRect();
    const std::int32_t visible = view.GetVisibleLines();
    const float lineHeight = view.GetLineHeight();
    ASSERT_GT(visible, 1);
    // The view's font is an opaque handle, and the cast holds because the adapter behind the
    // counting services makes these texts as CTextString objects.
    auto* const font = reinterpret_cast<CTextString*>(view.GetFont());
    ASSERT_NE(font, nullptr);

    // Glyph quads sit half a pixel up and left, so texels meet pixel centres.
    constexpr float kHalfPixel = 0.5f;
    IQVTextureString& strings = r_GetTextureStringInterface();
    text_test::RecordingDrawTarget target;
    const std::deque<ConsoleLine*>& lines = con_GetOutput().GetLines();
    ASSERT_GE(lines.size(), static_cast<std::size_t>(view.GetScroll() + visible));
    std::vector<float> tops;
    for (std::int32_t i = 0; i < visible; ++i) {
        // Index 0 is the newest line, and the scroll offset counts from there towards older ones.
        const ConsoleLine& line = *lines[static_cast<std::size_t>(view.GetScroll() + i)];
        std::u16string text;
        // The cast to unsigned char comes first because a signed char would be sign-extended: byte
        // 0xE9 would turn into 0xFFE9 instead of 0x00E9.
        for (const char* c = line.text; *c && *c != '\n'; ++c) text.push_back(static_cast<unsigned char>(*c));
        const QVFloatPt at{static_cast<float>(rect.left), static_cast<float>(rect.top) + (visible - 1 - i) * lineHeight};
        // Cleared for each line so that the vertices read back belong to this text alone.
        target.calls.clear();
        ASSERT_EQ(strings.RenderText(font, text.c_str(), target.AsDrawPrim(), at, line.colour, QVFloatPt{1, 0},
                                     QVFloatPt{0, 1}, QVFloatPt{1, 1}),
                  QV_OK)
            << line.text;
        const std::vector<GlyphVertex> quads = target.AllVertices();
        ASSERT_FALSE(quads.empty()) << line.text;
        float top = quads.front().y;
        for (const GlyphVertex& vertex : quads) {
            EXPECT_GE(vertex.x, rect.left - kHalfPixel) << line.text;
            // The limits move with the half-pixel shift: for a rectangle from 0 to 640, x may run
            // from -0.5 to 639.5.
            EXPECT_LE(vertex.x, rect.right - kHalfPixel) << line.text;
            EXPECT_GE(vertex.y, rect.top - kHalfPixel) << line.text;
            EXPECT_LE(vertex.y, rect.bottom - kHalfPixel) << line.text;
            // Tracks the smallest y, the upper edge of the tallest glyph. The printed lines differ
            // only in their number, so these edges can be compared from line to line.
            top = std::min(top, vertex.y);
        }
        tops.push_back(top);
    }
    // The tops were stored from the bottom line upwards and y grows downwards, so the earlier
    // entry is the larger one.
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_FLOAT_EQ(tops[i - 1] - tops[i], lineHeight) << i;
}

TEST_F(ConsoleRenderServices, AShownGraphHoldsItsImageTextureAndTwoTextsUntilHidden) {
    CPerfGraphMgr& graphs = CPerfGraphMgr::Instance();
    CPerfGraph* const graph = graphs.CreateGraph("Frames", 16, 1, 32, 64, "fps");
    ASSERT_NE(graph, nullptr);
    // Taken after the graph is created, so the later comparisons measure what showing it adds.
    const std::uint32_t before = CTextureHandle::InUse();
    ASSERT_TRUE(graphs.Show(graph));
    EXPECT_EQ(services_.images, 1);
    EXPECT_EQ(services_.textures, 1);
    EXPECT_EQ(services_.glyphTexts, 2);
    // No exact figure, because the handle count covers the two texts' glyph textures as well as
    // the graph's own texture.
    EXPECT_GT(CTextureHandle::InUse(), before);
    graphs.Hide(graph);
    EXPECT_EQ(services_.images, 0);
    EXPECT_EQ(services_.textures, 0);
    EXPECT_EQ(services_.glyphTexts, 0);
    EXPECT_EQ(CTextureHandle::InUse(), before);

    // The image is made before the texture is asked for, so a refusal arrives with work half done.
    // Show has to undo that and report failure, leaving the graph hidden and the handle count
    // where it started.
    services_.refuseTextures = true;
    EXPECT_FALSE(graphs.Show(graph));
    EXPECT_FALSE(graphs.IsShown(graph));
    EXPECT_EQ(services_.images, 0) << "the image went with the refused texture";
    EXPECT_EQ(services_.glyphTexts, 0);
    EXPECT_EQ(CTextureHandle::InUse(), before);
}

}  // namespace
