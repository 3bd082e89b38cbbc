// Segment and box queries against a world-model BSP (a floor and a 12 x 12
// grid of pillars) through the BSP walks, against the same questions asked
// of every polygon in turn. Both answer the same; the walks should be many
// times faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_times.h"
#include "core/base/random.h"
#include "objects/base/chunk_allocator.h"
#include "support/byte_in_stream.h"
#include "tools/world/brush_builder.h"
#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/query/bsp_segment.h"

namespace {

// Times segment and box queries on one BSP scene, each kind done once through the tree and once by
// trying every polygon. The scene is written as a world record, measured, carved into one memory
// block and loaded, and then random queries are drawn from a fixed seed. All the benchmarks share
// that scene and run through CountHits, which reports how many queries hit, so a walk can be
// checked against its reference. main prints the ratios of their rates.
constexpr int kQueries = 1000;

// The BSP's arrays live in block, which is declared before bsp and so outlives it, and model
// points at bsp. A Scene therefore has to stay where it was built, which the static in GetScene
// sees to.
struct Scene {
    std::vector<QVVector> normals;
    std::vector<std::uint64_t> block;
    WorldBsp bsp;
    CWorldModelObject model;
    std::vector<std::pair<QVVector, QVVector>> segments;
    std::vector<QVBox> boxes;

    Scene() {
        std::vector<Brush> brushes = {BoxBrush({-1300, -20, -1300}, {1300, 0, 1300})};
        for (int i = 0; i < 12; ++i) {
            for (int j = 0; j < 12; ++j) {
                const float x = -1100.0f + 200.0f * i;
                const float z = -1100.0f + 200.0f * j;
                brushes.push_back(BoxBrush({x - 30, 0, z - 30}, {x + 30, 300, z + 30}));
            }
        }
        CWorldRecordWriter writer;
        writer.BspRecord(BuildBrushBsp(brushes, normals));
        const std::vector<std::uint8_t> bytes = writer.Take();
        WorldBspCounts counts;
        ByteInStream head(bytes);
        // Reads the flags only to step past them; the next read overwrites the value with the real
        // vertex count.
        head.Read(&counts.vertices, 4);  // flags
        head.Read(&counts.vertices, 4);
        head.Read(&counts.polygons, 4);
        head.Read(&counts.vertexRefs, 4);
        head.Read(&counts.nodes, 4);
        CChunkAllocator measure;
        // A first pass with no memory behind it, only to learn how many bytes the arrays need.
        WorldBsp::CarveArrays(counts, measure, nullptr);
        // Whole 8-byte words, with one to spare on exact multiples: 100 bytes give 13 words, and
        // so do 96.
        block.assign(measure.GetUsed() / 8 + 1, 0);
        CChunkAllocator carve(block.data(), block.size() * 8);
        ByteInStream stream(bytes);
        if (!bsp.Load(stream, normals.data(), static_cast<std::uint32_t>(normals.size()), carve)) {
            std::fprintf(stderr, "the scene's BSP did not load\n");
        }
        model.bsp = &bsp;
        std::printf("scene: %u polygons, %u nodes, depth %u\n", bsp.polyCount, bsp.nodeCount, bsp.depth);

        // The fixed seed gives every run the same queries. Braced initialisers are evaluated left
        // to right, so the order of the draws is fixed too; constructor calls in parentheses would
        // leave it to the compiler.
        CRandom random(3);
        const auto unit = [&] { return static_cast<float>(random.NextUnit()); };
        for (int i = 0; i < kQueries; ++i) {
            const QVVector from{unit() * 2400 - 1200, 50 + unit() * 400, unit() * 2400 - 1200};
            const QVVector to{unit() * 2400 - 1200, -10 + unit() * 200, unit() * 2400 - 1200};
            segments.emplace_back(from, to);
            const QVVector centre{unit() * 2400 - 1200, unit() * 320, unit() * 2400 - 1200};
            const QVVector half{5 + unit() * 30, 5 + unit() * 30, 5 + unit() * 30};
            boxes.push_back({centre - half, centre + half});
        }
    }
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

// The nearest front face the segment crosses, every polygon tried.
bool SegmentAgainstEveryPolygon(const WorldBsp& bsp, const QVVector& from, const QVVector& to, QVVector& point) {
    // A crossing has a t of at most 1, so 2 stands for no hit yet and makes the final test fail.
    float best = 2.0f;
    for (std::uint32_t i = 0; i < bsp.polyCount; ++i) {
        const WorldPoly& poly = *bsp.polys[i];
        const float u = poly.PlaneDistance(from);
        const float v = poly.PlaneDistance(to);
        // Keeps only segments that start on or in front of the plane and end behind it. u - v is
        // then above zero, so the division below is never by zero: u = 3 and v = -1 give t = 0.75.
        if (u < 0.0f || v >= 0.0f) continue;
        const float t = u / (u - v);
        if (t >= best) continue;
        const QVVector q = VectorLerp(from, to, t);
        if (!PointInBspPoly(poly, q)) continue;
        best = t;
        point = q;
    }
    return best <= 1.0f;
}

bool BoxAgainstEveryPolygon(const WorldBsp& bsp, const QVBox& box) {
    const QVVector half = (box.max - box.min) * 0.5f;
    const BoxSphere sphere{(box.min + box.max) * 0.5f, half.Mag()};
    for (std::uint32_t i = 0; i < bsp.polyCount; ++i) {
        if (BoxTouchesPolygon(sphere, *bsp.polys[i], box, nullptr)) return true;
    }
    return false;
}

// Runs the query over every item and counts the answers that hit.
template <class Items, class Query>
void CountHits(benchmark::State& state, const Items& items, Query query) {
    int hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter shows the hits of one pass and not a sum that grows
        // with the iterations.
        hits = 0;
        for (const auto& item : items) hits += query(item) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void BM_SegmentBspSearch(benchmark::State& state) {
    Scene& scene = GetScene();
    CountHits(state, scene.segments, [&](const std::pair<QVVector, QVVector>& segment) {
        QVVector point;
        QVPlane plane;
        return SegmentHitsBspPlane(scene.bsp.root, segment.first, segment.second, point, plane) != nullptr;
    });
}

void BM_SegmentEveryPolygon(benchmark::State& state) {
    Scene& scene = GetScene();
    CountHits(state, scene.segments, [&](const std::pair<QVVector, QVVector>& segment) {
        QVVector point;
        return SegmentAgainstEveryPolygon(scene.bsp, segment.first, segment.second, point);
    });
}

void BM_BoxBspWalk(benchmark::State& state) {
    Scene& scene = GetScene();
    CountHits(state, scene.boxes, [&](const QVBox& box) { return IntersectBoxWithWorldModel(scene.model, box, false); });
}

void BM_BoxEveryPolygon(benchmark::State& state) {
    Scene& scene = GetScene();
    CountHits(state, scene.boxes, [&](const QVBox& box) { return BoxAgainstEveryPolygon(scene.bsp, box); });
}

BENCHMARK(BM_SegmentEveryPolygon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentBspSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxEveryPolygon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxBspWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // These are rates, not times, so a number above 1 means the walk is faster.
        bench_PrintRatioLine("BSP walks / every polygon tried: segments %.1fx, boxes %.1fx the rate (no goal set)",
                             bench_RateRatio(reporter.Time("BM_SegmentBspSearch"), reporter.Time("BM_SegmentEveryPolygon")),
                             bench_RateRatio(reporter.Time("BM_BoxBspWalk"), reporter.Time("BM_BoxEveryPolygon")));
    });
}
