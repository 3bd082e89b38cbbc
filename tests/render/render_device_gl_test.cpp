// The renderer's device on the GL backend, headless over EGL: it starts,
// shows a cleared screen, resets to another mode and presents.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gl/gl_shell.h"
#include "render/effects/global_shader_textures.h"
#include "render/device/clear_target.h"
#include "render/targets/render_target.h"
#include "support/gl_test_util.h"
#include "support/renderer_fixture.h"

namespace {

using render_test::Mode;

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

std::vector<std::uint32_t> ReadBack(gfx::IDevice* device) { return gl_test::ReadBackBuffer(device); }

class GLRenderer : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
    }
};

TEST_F(GLRenderer, StartsClearedResetsToAnotherModeAndPresents) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(Mode(640, 480))) << "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)";
    EXPECT_EQ(Started().ScreenWidth, 640u);
    EXPECT_EQ(Started().BitDepth, 32u);
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // The shaders' 3D noise needs a volume texture from the device.
    ASSERT_NE(CGlobalShaderTextures::Instance().GetNoise(), nullptr);
    std::vector<std::uint32_t> pixels = ReadBack(device);
    ASSERT_EQ(pixels.size(), 640u * 480u);
    for (const std::uint32_t pixel : {pixels.front(), pixels[240 * 640 + 320], pixels.back()}) {
        EXPECT_EQ(pixel & 0x00FFFFFFu, 0u);
    }

    // A part cleared red shows where it was asked for.
    const gfx::Rect corner{0, 0, 8, 8};
    ClearRenderTargetRect(&corner, gfx::clear::TARGET, 0xFFFF0000u);
    pixels = ReadBack(device);
    EXPECT_EQ(pixels[0] & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_EQ(pixels[9] & 0x00FFFFFFu, 0u);

    ASSERT_TRUE(Start(Mode(800, 600)));
    EXPECT_EQ(Started().ScreenWidth, 800u);
    EXPECT_EQ(r_GetDevice().GetDevice(), device);
    EXPECT_EQ(ReadBack(device).size(), 800u * 600u);
    ASSERT_TRUE(r_GetDevice().BeginScene());
    ClearRenderTargetRect(nullptr, 7, 0xFF00FF00u);
    ASSERT_TRUE(r_GetDevice().EndScene());
    r_GetDevice().Present();
    r_GetDevice().WaitForGPU();
    EXPECT_FALSE(r_GetDevice().IsPreventionUnavailable());
    EXPECT_EQ(ReadBack(device)[600 * 800 - 1] & 0x00FFFFFFu, 0x0000FF00u);
}

// A changed depth or stencil depth reaches the device at the next start,
// which resets it with the new depth format instead of failing.
TEST_F(GLRenderer, ARestartTakesAChangedDepthFormat) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(Mode(640, 480))) << "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)";
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    EXPECT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, gfx::FMT_D24S8);
    struct Row {
        const char* line;
        gfx::Format format;
    };
    for (const Row& row : {Row{"StencilBitDepth 0", gfx::FMT_D32}, Row{"ZBitDepth 16", gfx::FMT_D16},
                           Row{"StencilBitDepth 8", gfx::FMT_D16}, Row{"ZBitDepth 24", gfx::FMT_D24S8}}) {
        Console(row.line);
        ASSERT_TRUE(Start(Mode(800, 600))) << row.line;
        EXPECT_EQ(r_GetDevice().GetDevice(), device) << row.line;
        EXPECT_EQ(r_GetDevice().GetPresentParameters().autoDepthStencilFormat, row.format) << row.line;
        gfx::ISurface* depth = nullptr;
        ASSERT_EQ(device->GetDepthStencilSurface(&depth), gfx::OK) << row.line;
        gfx::SurfaceDesc desc;
        depth->GetDesc(&desc);
        depth->Release();
        EXPECT_EQ(desc.format, row.format) << row.line;
        EXPECT_EQ(desc.width, 800u) << row.line;
        ClearRenderTargetRect(nullptr, 7, 0xFF0000FFu);
        EXPECT_EQ(ReadBack(device)[0] & 0x00FFFFFFu, 0x000000FFu) << row.line;
    }
}

// A target drawn into and sampled is still bound to the device when a
// restart comes; the device resets all the same, and draws into its screen.
TEST_F(GLRenderer, ARestartAfterDrawingIntoATargetResetsTheDevice) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(Mode(640, 480))) << "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)";
    CRenderTarget* target = nullptr;
    ASSERT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 64, 64, target::DEPTH_STENCIL, &target));
    ASSERT_TRUE(target->Bind(0));
    r_GetDevice().GetDevice()->SetTexture(0, target->GetTexture());
    ASSERT_TRUE(Start(Mode(800, 600)));
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    ClearRenderTargetRect(nullptr, 7, 0xFF00FF00u);
    const std::vector<std::uint32_t> pixels = ReadBack(device);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    EXPECT_EQ(pixels.back() & 0x00FFFFFFu, 0x0000FF00u);
    target->Release();
}

}  // namespace
