// The renderer's device on the GL backend, headless over EGL: it starts,
// shows a cleared screen, resets to another mode and presents.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gl/gl_shell.h"
#include "render/device/clear_target.h"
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

}  // namespace
