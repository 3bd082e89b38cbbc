// The fill-rate measurement: its trials and convergence over scripted
// timings, and the measurement on the recording device with a scripted
// counter and a drawer that records its calls.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render/capture/fill_rate.h"
#include "render/interface/renderer_interface.h"
#include "render/support/renderer_fixture.h"
#include "render/targets/render_target.h"

namespace {

// Seconds that give the rate for the batch count.
double SecondsFor(double rate, std::uint32_t batches) { return batches * kFillPixelsPerBatch / rate; }

// Each trial's rate in turn; a rate of 0 stands for an invalid timing.
struct ScriptedRates {
    explicit ScriptedRates(std::vector<double> scripted) : rates(std::move(scripted)) {}
    std::vector<double> rates;
    std::size_t next = 0;
    std::vector<std::uint32_t> batches;
    double operator()(std::uint32_t n) {
        batches.push_back(n);
        const double rate = next < rates.size() ? rates[next++] : rates.back();
        return rate == 0 ? 1e-7 : SecondsFor(rate, n);
    }
};

TEST(FillRateTrials, ConvergenceAsATable) {
    struct Case {
        const char* what;
        std::vector<double> rates;
        double expected;
        std::size_t timings;
    };
    const double m = 1e6;
    const Case cases[] = {
        {"the first six keep the minimum; within 1 % ends with the best unchanged",
         {300 * m, 200 * m, 250 * m, 220 * m, 210 * m, 205 * m, 201 * m}, 200 * m, 7},
        {"within 10 % averages, then an equal rate ends", {100 * m, 100 * m, 100 * m, 100 * m, 100 * m, 100 * m,
                                                          105 * m, 102.5 * m}, 102.5 * m, 8},
        {"further off takes the minimum", {100 * m, 100 * m, 100 * m, 100 * m, 100 * m, 100 * m, 150 * m, 80 * m,
                                           80 * m}, 80 * m, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRates script(c.rates);
        EXPECT_NEAR(r_ConvergeFillRate(std::ref(script)), c.expected, c.expected * 1e-9);
        EXPECT_EQ(script.batches.size(), c.timings);
    }
}

TEST(FillRateTrials, InvalidTimingsAreRetriedWithMoreBatches) {
    // One trial: four tries at each count, doubling from 2 to 32, then no rate.
    ScriptedRates never({0});
    EXPECT_EQ(r_ConvergeFillRate(std::ref(never), 1), 0.0);
    const std::vector<std::uint32_t> expected = {2, 2, 2, 2, 4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 32, 32, 32, 32};
    EXPECT_EQ(never.batches, expected);

    // The first valid timing ends the trial; an invalid trial among the
    // first six counts as no rate.
    ScriptedRates late({0, 0, 0, 0, 0, 50e6});
    EXPECT_NEAR(r_ConvergeFillRate(std::ref(late), 1), 50e6, 1);
    EXPECT_EQ(late.batches.back(), 4u);
    ScriptedRates none({0});
    EXPECT_EQ(r_ConvergeFillRate(std::ref(none)), 0.0) << "never a valid timing";
    // 10^-6 s itself is long enough.
    const double shortest = r_ConvergeFillRate([](std::uint32_t) { return 1e-6; }, 1);
    EXPECT_NEAR(shortest, 2 * kFillPixelsPerBatch / 1e-6, 1e3);
}

// Each call of the measurement to its drawer: 'B'egin, 'D'raw, 'E'nd.
struct RecordingQuadDrawer final : IFillQuadDrawer {
    void Begin() override { calls += 'B'; }
    void DrawQuads(const QVDrawPrimMaterialVertex* quads, std::uint32_t count, CMaterial* material) override {
        calls += 'D';
        if (onDraw) onDraw();
        EXPECT_EQ(count, kFillQuads);
        EXPECT_EQ(material, expectedMaterial);
        // Every quad covers the whole test target.
        EXPECT_EQ(quads[2].x, static_cast<float>(kFillTargetSide));
        EXPECT_EQ(quads[4 * count - 1].y, static_cast<float>(kFillTargetSide));
    }
    void End() override { calls += 'E'; }
    std::function<void()> onDraw;
    std::string calls;
    CMaterial* expectedMaterial = nullptr;
};

class FillRate : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ScriptDevice(render_test::FactoryScript());
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        g_RenderBridge.RendererUp = 1;
        r_SetFillRateClock(Clock());
        r_SetFillQuadDrawer(&drawer_);
        ClearCalls();
    }
    void TearDown() override {
        r_SetFillQuadDrawer(nullptr);
        r_SetFillRateClock({});
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        g_RenderBridge.RendererUp = 0;
        Renderer::TearDown();
    }
    virtual void ScriptDevice(gfx::recording::Script&) {}
    // Each reading 2 ms after the last; seven trials at most.
    virtual FillRateClock Clock() {
        FillRateClock clock;
        clock.read = [this] { return ticks_ += 2; };
        clock.seconds = [](std::uint64_t a, std::uint64_t b) { return (b - a) * 1e-3; };
        clock.maxTrials = 7;
        return clock;
    }
    std::uint64_t ticks_ = 0;
    RecordingQuadDrawer drawer_;
};

// A device whose work takes 1 ms a batch and whose events answer 5 ms after
// they are reached; the device and the counter read one clock, in steps of
// 10 microseconds a reading.
class ScriptedGpuFillRate : public FillRate {
protected:
    void ScriptDevice(gfx::recording::Script& script) override {
        script.clock = [this] { return (now_ += kStep) / 1000; };
        script.queryDoneAfterMs = 5;
        drawer_.onDraw = [this] { now_ += 1000; };
    }
    FillRateClock Clock() override {
        FillRateClock clock;
        clock.read = [this] { return now_ += kStep; };
        clock.seconds = [](std::uint64_t a, std::uint64_t b) { return (b - a) * 1e-6; };
        return clock;
    }
    static constexpr std::uint64_t kStep = 10;
    std::uint64_t now_ = 0;  // microseconds
};

// Between event A done and event B done lie the n batches alone: not the
// idle wait, the warm-up or the events' own delay.
TEST_F(ScriptedGpuFillRate, TheIntervalRunsFromTheFirstEventDoneToTheSecond) {
    const double rate = r_MeasureFillRateWith(nullptr);
    EXPECT_NEAR(rate, kFillPixelsPerBatch / 1e-3, kFillPixelsPerBatch / 1e-3 * 0.02);
    std::string expected;
    for (int trial = 0; trial < 7; ++trial) expected += "BDDDE";
    EXPECT_EQ(drawer_.calls, expected) << "equal trials: the seventh ends the test";
}

TEST_F(FillRate, WithoutEventQueriesNothingIsDrawn) {
    gfx::recording::FailNextTries(Shell(), "CreateQuery", 1);
    EXPECT_EQ(r_MeasureFillRateWith(nullptr), 0.0);
    EXPECT_TRUE(drawer_.calls.empty());
    EXPECT_TRUE(CallsStartingWith("CreateTexture").empty()) << "no test target either";
}

TEST_F(FillRate, InsideAFrameThePreviousTargetIsCurrentAgain) {
    IQVRenderer& renderer = r_GetRendererInterface();
    CRenderTarget* mine = nullptr;
    ASSERT_EQ(renderer.CreateRenderTarget(32, 32, 0, &mine), QV_OK);
    const std::size_t targets = CRenderTargetMgr::Get().Count();
    ASSERT_EQ(renderer.Start3D(), QV_OK);
    ASSERT_EQ(renderer.SetRenderTarget(mine, 0), QV_OK);
    const std::uint32_t references = mine->GetRefCount();

    // Every interval is 2 ms: each trial's rate is the same, so the seventh ends it.
    // The drawer only passes the material on.
    int standIn = 0;
    CMaterial* const material = reinterpret_cast<CMaterial*>(&standIn);
    drawer_.expectedMaterial = material;
    const double rate = r_MeasureFillRateWith(material);
    EXPECT_NEAR(rate, 2 * kFillPixelsPerBatch / 0.002, 1);
    std::string expected;
    for (int trial = 0; trial < 7; ++trial) expected += "BDDDE";
    EXPECT_EQ(drawer_.calls, expected) << "seven trials of one warm-up and two batches, each in one block";

    CRenderTarget* const current = renderer.GetRenderTarget();
    EXPECT_EQ(current, mine);
    renderer.ReleaseRenderTarget(current);
    EXPECT_EQ(mine->GetRefCount(), references);
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targets) << "the test target is gone";
    renderer.End3D();
    renderer.ReleaseRenderTarget(mine);
}

TEST_F(FillRate, TheBridgeEntryMeasures) {
    EXPECT_GT(g_RenderBridge.MeasureFillRate(nullptr), 0.0);
}

}  // namespace
