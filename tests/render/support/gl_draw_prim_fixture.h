// A started renderer on the headless GL backend, 640 x 480 windowed, with
// the sample archive mounted and draw-prim's effects loaded from it: the
// base of the pixel tests that draw through the draw-prim.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/drawprim/draw_prim.h"
#include "render/interface/renderer_interface.h"
#include "render/support/renderer_fixture.h"

namespace render_test {

class GLDrawPrimRenderer : public Renderer {
public:
    static constexpr std::uint32_t kWidth = 640;
    static constexpr std::uint32_t kHeight = 480;

protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        r_GetRendererInterface().Reset();
        Console("Windowed 1");
        ASSERT_TRUE(Start(Mode(kWidth, kHeight))) << "no GL 4.5 core context";
        g_RenderBridge.RendererUp = 1;
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
        // The libraries were read at start, before the archive was there.
        ASSERT_TRUE(r_DrawPrim().LoadEffects());
    }
    void TearDown() override {
        r_DrawPrim().Reset();
        r_GetRendererInterface().Reset();
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        g_RenderBridge.RendererUp = 0;
        Renderer::TearDown();
        GetFileMgr().Term();
    }

private:
    static gfx::IShell* HeadlessShell(PlatformWindowHandle) { return Forwarded(gfx::gl::CreateHeadlessShell()); }
};

// The same, with the renderer in 3D for draw-prim's drawing.
class GLDrawPrim3DRenderer : public GLDrawPrimRenderer {
protected:
    void SetUp() override {
        GLDrawPrimRenderer::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(r_GetRendererInterface().Start3D(), QV_OK);
    }
};

}  // namespace render_test
