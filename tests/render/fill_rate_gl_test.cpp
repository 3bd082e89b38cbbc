// The fill-rate measurement on the GL backend with the engine's first fill
// material: its quads are drawn through the draw-prim's material block with
// the material's effect, into the test target inside a frame and into the
// bound target outside one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "render/capture/fill_rate.h"
#include "render/drawprim/draw_prim.h"
#include "render/interface/renderer_interface.h"
#include "support/gl_draw_prim_fixture.h"
#include "support/gl_test_util.h"

namespace {

constexpr std::uint32_t kBackground = 0xFF204080u;

class GLFillRate : public render_test::GLDrawPrimRenderer {
protected:
    void SetUp() override {
        GLDrawPrimRenderer::SetUp();
        if (HasFatalFailure()) return;
        char path[260] = {};
        MakeEngineFilePath(0, "TestFill11.Mat00", path, sizeof(path));
        material_ = r_GetRendererInterface().CreateMaterial(path);
        ASSERT_NE(material_, nullptr) << path;
        // Two trials are enough to see the quads drawn and a rate come out.
        FillRateClock clock;
        clock.maxTrials = 2;
        r_SetFillRateClock(clock);
    }
    void TearDown() override {
        r_SetFillRateClock({});
        if (material_) r_GetRendererInterface().ReleaseMaterial(material_);
        GLDrawPrimRenderer::TearDown();
    }

    CMaterial* material_ = nullptr;
};

TEST_F(GLFillRate, TheMaterialQuadsAreDrawnThroughTheDrawPrim) {
    const struct {
        const char* what;
        bool inFrame;
    } cases[] = {
        // The interface refuses the test target, so the bound one is filled.
        {"outside a frame the bound target takes them", false},
        {"inside a frame the test target takes them and the screen is untouched", true},
    };
    IQVRenderer& renderer = r_GetRendererInterface();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(renderer.Start3D(), QV_OK);
        ASSERT_EQ(renderer.ClearRenderTarget(kClearColour | kClearDepth, kBackground), QV_OK);
        if (!c.inFrame) {
            ASSERT_EQ(renderer.End3D(), QV_OK);
        }

        const double rate = r_MeasureFillRateWith(material_);
        EXPECT_GT(rate, 0.0);
        EXPECT_TRUE(std::isfinite(rate));

        const std::vector<std::uint32_t> screen = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
        ASSERT_EQ(screen.size(), std::size_t{kWidth} * kHeight);
        std::uint32_t wrong = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // The quads' edges run through pixel centres; which side such
                // a tie falls on is the rasteriser's.
                const bool onEdge = x == 0 || y == 0 || x == kFillTargetSide || y == kFillTargetSide;
                if (!c.inFrame && onEdge) continue;
                const bool filled = !c.inFrame && x < kFillTargetSide && y < kFillTargetSide;
                // Outside a frame the measurement's clear reaches the screen too.
                const std::uint32_t expected = filled ? 0xFFFFFFFFu : c.inFrame ? kBackground : 0u;
                if (screen[y * kWidth + x] != expected && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << screen[y * kWidth + x];
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        if (c.inFrame) {
            ASSERT_EQ(renderer.End3D(), QV_OK);
        }
    }
}

}  // namespace
