// The performance query on the GL backend: the engine's fill materials come
// from the sample archive and the measure gives the rasteriser's rate.
#include <gtest/gtest.h>

#include <cmath>

#include "client/interface/performance_query.h"
#include "render/capture/fill_rate.h"
#include "render/render_bridge.h"
#include "tests/render/support/gl_draw_prim_fixture.h"

namespace {

class GLPerformanceFill : public render_test::GLDrawPrimRenderer {
protected:
    void SetUp() override {
        GLDrawPrimRenderer::SetUp();
        if (HasFatalFailure()) return;
        // Two trials per material are enough for a rate; a full run takes seconds.
        FillRateClock clock;
        clock.maxTrials = 2;
        r_SetFillRateClock(clock);
    }
    void TearDown() override {
        r_SetFillRateClock({});
        GLDrawPrimRenderer::TearDown();
    }
};

TEST_F(GLPerformanceFill, BothFillMaterialsGiveAPositiveRate) {
    ASSERT_NE(g_RenderBridge.MeasureFillRate, nullptr);
    PerformanceStats stats{};
    ASSERT_EQ(cl_QueryPerformanceStats(&stats, true), QV_OK);
    const float pixelShader = stats.pixelShaderVersion;
    // The clock rounds sleep a quarter of a second; the fill rate is the point here.
    ASSERT_EQ(cl_QueryPerformanceStats(&stats, false), QV_OK);
    EXPECT_GT(stats.fillRatePS11, 0.0f);
    EXPECT_TRUE(std::isfinite(stats.fillRatePS11));
    if (pixelShader >= 2.0f) {
        EXPECT_GT(stats.fillRatePS20, 0.0f);
    } else {
        EXPECT_EQ(stats.fillRatePS20, 0.0f);
    }
}

}  // namespace
