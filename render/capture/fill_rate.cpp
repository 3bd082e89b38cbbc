/*
 * Measures fill rate by drawing a known number of pixels between two GPU events and dividing by
 * the time between them. CFillTiming produces one timing, r_ConvergeFillRate turns repeated
 * timings into a rate, and r_MeasureFillRateWith supplies the queries and the render target. The
 * drawer and the clock are file-wide and replaceable, so they should be set before a measurement
 * starts.
 */
#include "render/capture/fill_rate.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/memory/owned.h"
#include "core/os/os_system.h"
#include "core/os/os_time.h"
#include "platform/gfx/gfx_device.h"
#include "qv_registry.h"
#include "render/device/d3d_device.h"
#include "render/interface/renderer_interface.h"

namespace {

// Stands for no rate yet. As the largest double it loses against a real rate in std::min, so the
// first valid one replaces it.
constexpr double kNoRate = std::numeric_limits<double>::max();
// In seconds. Anything shorter is rejected, which also catches the -1 of a failed wait.
constexpr double kShortestTiming = 1e-6;
constexpr std::uint32_t kTrials = 32;
constexpr std::uint32_t kFirstBatches = 2;
constexpr std::uint32_t kLastBatches = 32;
// Trials 0 to 5 only keep the smallest rate.
constexpr std::uint32_t kSettleTrials = 6;

QV_HOLDER(IQVDrawPrim, g_fillDrawPrim, kQVDrawPrimName, kQVDrawPrimVersion);

// The default drawer. Without the draw interface its calls do nothing.
class CDrawPrimQuadDrawer final : public IFillQuadDrawer {
public:
    void Begin() override {
        if (g_fillDrawPrim) g_fillDrawPrim->BeginMaterialDrawPrim();
    }
    void DrawQuads(const QVDrawPrimMaterialVertex* quads, std::uint32_t count, CMaterial* material) override {
        if (g_fillDrawPrim) g_fillDrawPrim->DrawMaterialQuads(quads, count, material);
    }
    void End() override {
        if (g_fillDrawPrim) g_fillDrawPrim->EndMaterialDrawPrim();
    }
};

CDrawPrimQuadDrawer g_drawPrimDrawer;
// Not owned, so a drawer that is put in must outlive its use. Null means g_drawPrimDrawer.
IFillQuadDrawer* g_drawer = nullptr;
FillRateClock g_clock;

IFillQuadDrawer& Drawer() { return g_drawer ? *g_drawer : g_drawPrimDrawer; }
// Each clock member falls back by itself. A clock that replaces read should replace seconds too,
// or its readings are converted as if they were performance counter values.
std::uint64_t ReadCounter() { return g_clock.read ? g_clock.read() : os_GetPerfCounter(); }
double Seconds(std::uint64_t a, std::uint64_t b) {
    return g_clock.seconds ? g_clock.seconds(a, b) : os_GetPerfCounterDelta(a, b);
}

// Repeats one full-target quad 256 times, giving 1024 vertices. Each quad covers all 65536 pixels,
// which is what makes kFillPixelsPerBatch 256 x 65536 = 16777216; changing the corners or the
// count breaks that constant.
std::vector<QVDrawPrimMaterialVertex> MakeQuads() {
    constexpr float side = static_cast<float>(kFillTargetSide);
    const QVDrawPrimMaterialVertex corners[4] = {
        {0, 0, 1, 0xFFFFFFFFu, 0, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {side, 0, 1, 0xFFFFFFFFu, 1, 0, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {side, side, 1, 0xFFFFFFFFu, 1, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {0, side, 1, 0xFFFFFFFFu, 0, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    std::vector<QVDrawPrimMaterialVertex> quads;
    quads.reserve(kFillQuads * 4);
    for (std::uint32_t quad = 0; quad < kFillQuads; ++quad) quads.insert(quads.end(), corners, corners + 4);
    return quads;
}

// Polls until the query is no longer pending; false on an error.
bool WaitFor(gfx::IQuery* query) {
    for (;;) {
        // The flush pushes queued commands to the device; without it the event might never be
        // reached and this loop, which has no time limit, would not end. There is no sleep, so the
        // end of the wait stays close to the event itself.
        const gfx::Result result = query->GetData(nullptr, 0, gfx::GETDATA_FLUSH);
        if (result == gfx::S_NOTDONE) continue;
        return !gfx::Failed(result);
    }
}

// Borrows the queries and the material, which must outlive it and its copies: passing it as a
// std::function copies it, vertices included.
class CFillTiming {
public:
    CFillTiming(gfx::IQuery* a, gfx::IQuery* b, CMaterial* material)
        : a_(a), b_(b), material_(material), quads_(MakeQuads()) {}

    // The seconds between the two events, or -1 when a wait failed.
    double operator()(std::uint32_t batches) {
        IQVRenderer& renderer = r_GetRendererInterface();
        os_Yield();
        renderer.Start3D();
        // Drains earlier work first, so that none of it is counted in this timing.
        a_->Issue(gfx::issue::END);
        WaitFor(a_);
        Drawer().Begin();
        // Half the batches run as a lead-in, so the GPU is already busy filling when it passes the
        // first event. With 2 batches, 1 is lead-in and 2 are timed.
        for (std::uint32_t i = 0; i < batches / 2; ++i) Draw();
        a_->Issue(gfx::issue::END);
        for (std::uint32_t i = 0; i < batches; ++i) Draw();
        b_->Issue(gfx::issue::END);
        Drawer().End();
        renderer.End3D();
        // The clock is read when each event has passed, so the difference covers just the batches
        // between them. If the GPU is through both before the first wait returns, the difference
        // is close to zero and the caller rejects it.
        if (!WaitFor(a_)) return -1;
        const std::uint64_t start = ReadCounter();
        if (!WaitFor(b_)) return -1;
        return Seconds(start, ReadCounter());
    }

private:
    void Draw() { Drawer().DrawQuads(quads_.data(), kFillQuads, material_); }

    gfx::IQuery* a_;
    gfx::IQuery* b_;
    CMaterial* material_;
    std::vector<QVDrawPrimMaterialVertex> quads_;
};

}  // namespace

void r_SetFillQuadDrawer(IFillQuadDrawer* drawer) { g_drawer = drawer; }

void r_SetFillRateClock(const FillRateClock& clock) { g_clock = clock; }

// Each trial yields one rate, or kNoRate when no timing was long enough. The first six trials only
// lower the best; later ones refine it until a rate lies within 1 percent of it or the trials run
// out.
double r_ConvergeFillRate(const std::function<double(std::uint32_t)>& time, std::uint32_t maxTrials) {
    double best = kNoRate;
    for (std::uint32_t trial = 0; trial < maxTrials; ++trial) {
        double rate = kNoRate;
        std::uint32_t tries = 0;
        for (std::uint32_t batches = kFirstBatches; batches <= kLastBatches;) {
            const double seconds = time(batches);
            if (seconds >= kShortestTiming) {
                rate = batches * kFillPixelsPerBatch / seconds;
                break;
            }
            // The work doubles after every fourth rejected timing: four tries each at 2, 4, 8, 16
            // and 32 batches, so at most 20 timings per trial. An accepted one, say 2 batches in
            // 0.01 s, gives about 3.36 billion pixels per second.
            if (++tries % 4 == 0) batches *= 2;
        }
        if (trial < kSettleTrials) {
            best = std::min(best, rate);
            continue;
        }
        // No settling trial was valid, so there is nothing to compare with yet and dividing by the
        // best would be meaningless.
        if (best == kNoRate) {
            best = rate;
            continue;
        }
        const double difference = std::fabs(rate - best) / best;
        if (difference < 0.01) break;
        // With a best of 1000, a rate of 1005 has already ended the loop, 1050 gives the average
        // 1025, and 1500 is dropped as an outlier. A rate of 500 becomes the new best. A trial
        // without a valid timing carries kNoRate and changes nothing.
        best = difference < 0.1 ? (rate + best) / 2 : std::min(best, rate);
    }
    return best == kNoRate ? 0 : best;
}

// A missing device or query returns 0 before the renderer's target is touched. After that point
// the code runs straight through to the restore at the end.
double r_MeasureFillRateWith(CMaterial* material) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return 0;
    gfx::IQuery* rawA = nullptr;
    gfx::IQuery* rawB = nullptr;
    if (gfx::Failed(device->CreateQuery(gfx::QUERYTYPE_EVENT, &rawA)) || !rawA) return 0;
    const QVRef<gfx::IQuery> a = QVRef<gfx::IQuery>::Adopt(rawA);
    if (gfx::Failed(device->CreateQuery(gfx::QUERYTYPE_EVENT, &rawB)) || !rawB) return 0;
    const QVRef<gfx::IQuery> b = QVRef<gfx::IQuery>::Adopt(rawB);

    IQVRenderer& renderer = r_GetRendererInterface();
    CRenderTarget* target = nullptr;
    renderer.CreateRenderTarget(kFillTargetSide, kFillTargetSide, 0, &target);
    CRenderTarget* const previous = renderer.GetRenderTarget();
    renderer.SetRenderTarget(target, 0);
    renderer.ClearRenderTarget(kClearColour, 0);

    CFillTiming timing(a.Get(), b.Get(), material);
    const double rate = r_ConvergeFillRate(timing, g_clock.maxTrials ? g_clock.maxTrials : kTrials);

    // The earlier target, or the screen, is bound again before the test target is released, so the
    // renderer is not left with a released one.
    if (previous) {
        renderer.SetRenderTarget(previous, 0);
        renderer.ReleaseRenderTarget(previous);
    } else {
        renderer.SetRenderTargetScreen();
    }
    if (target) renderer.ReleaseRenderTarget(target);
    return rate;
}
