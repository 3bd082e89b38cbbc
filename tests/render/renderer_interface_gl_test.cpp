// The renderer interface on the GL backend, headless: a camera view drawn
// into a render target, copied onto part of the screen and presented.
#include <gtest/gtest.h>

#include <vector>

#include "objects/kinds/camera_object.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/interface/renderer_interface.h"
#include "render/device/clear_target.h"
#include "render/targets/render_target.h"
#include "support/gl_test_util.h"
#include "support/golden_image.h"
#include "support/renderer_fixture.h"

namespace {

// The window handle is ignored, since the headless shell is created without one; the parameter
// stays so that the function fits r_SetGfxShellFactory.
gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

class GLRendererInterface : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        r_GetRendererInterface().Reset();
    }
    void TearDown() override {
        // The interface lets go of its state before the base fixture takes the rest down.
        // RendererUp is cleared here because the test body raises it itself.
        r_GetRendererInterface().Reset();
        g_RenderBridge.RendererUp = 0;
        Renderer::TearDown();
    }
};

TEST_F(GLRendererInterface, CameraViewIntoATargetCopiedOntoTheScreenMatchesItsGolden) {
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(640, 480))) << "no GL 4.5 core context";
    g_RenderBridge.RendererUp = 1;
    CQVRenderer& renderer = r_GetRendererInterface();
    CRenderTarget* target = nullptr;
    ASSERT_EQ(renderer.CreateRenderTarget(64, 64, 0, &target), QV_OK);

    ASSERT_EQ(renderer.Start3D(), QV_OK);
    ASSERT_EQ(renderer.SetRenderTarget(target, 0), QV_OK);
    ASSERT_EQ(renderer.ClearRenderTarget(kClearColour, 0xFFFF0000u), QV_OK);
    // A block in one corner makes the image asymmetric, so a flipped or shifted copy would show.
    // It spans the copied half's full 32 pixels and 16 of its 64 rows, which the copy squeezes to
    // 12 of 48.
    const gfx::Rect corner{0, 0, 32, 16};
    ClearRenderTargetRect(&corner, kClearColour, 0xFF00FF00u);
    CCameraObject camera;
    ASSERT_EQ(renderer.RenderCameraDefault(&camera), QV_OK);
    ASSERT_EQ(renderer.SetRenderTargetScreen(), QV_OK);
    ASSERT_EQ(renderer.ClearRenderTarget(kClearColour | kClearDepth, 0xFF000040u), QV_OK);
    // The target's left half, stretched onto 96 x 48 screen pixels.
    const float from[4] = {0.5f, 0, 0, 1};
    // In pixels: x from 0.1 * 640 = 64 to 0.25 * 640 = 160, y from 0.1 * 480 = 48 to 0.2 * 480 =
    // 96. The source rectangle gives its right edge first, so the copy has to order the edges
    // itself.
    const float to[4] = {0.1f, 0.1f, 0.25f, 0.2f};
    ASSERT_EQ(renderer.CopyRenderTarget(target, from, nullptr, to), QV_OK);
    ASSERT_EQ(renderer.FlipScreen(), QV_OK);

    const std::vector<std::uint32_t> screen = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
    ASSERT_EQ(screen.size(), 640u * 480u);
    // The crop reaches past the copy's end at (160, 96), so the cleared screen around it is
    // compared too.
    golden::Image crop{192, 144, {}};
    for (std::uint32_t y = 0; y < crop.height; ++y) {
        // Rows are 640 pixels apart in the read-back. Alpha is forced to opaque, so just the
        // colour channels count.
        for (std::uint32_t x = 0; x < crop.width; ++x) crop.pixels.push_back(screen[y * 640 + x] | 0xFF000000u);
    }
    EXPECT_TRUE(golden::MatchesGolden("renderer_view_copy", crop, 0));
    renderer.ReleaseRenderTarget(target);
}

}  // namespace
