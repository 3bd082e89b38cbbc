// Sector lookups through the sector tree against the plain reference: every
// sector's own test, one after the other. A 32 x 32 grid of box sectors,
// boxes and points scattered over it. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <random>
#include <vector>

#include "files/streams/streams.h"
#include "tools/world/sectors_writer.h"
#include "world/sectors/world_sectors.h"

namespace {

// Four timed runs answer the same 1,024 box queries and 1,024 point queries, twice through the
// node tree and twice by plain loops over the sector array. The shared Fixture is built on the
// first GetFixture call, ahead of that run's timing loop: it describes the grid, lets AddNodes
// build the tree over it, writes both to memory and loads them back as WorldSectorData. Tree and
// loop therefore work on identical loaded data. main then looks the times up by benchmark name and
// prints the ratios.
constexpr int kGrid = 32;
constexpr float kCell = 100.0f;
constexpr int kQueries = 1024;

// Splits the cells [x0, x1) x [z0, z1) in halves, x and z in turn; a single
// cell is a leaf holding its sector.
std::int32_t AddNodes(SectorsSource& source, int x0, int x1, int z0, int z1) {
    // The node is kept by index, not by reference: the recursive calls below append to the same
    // vector and may move its storage. The first call takes index 0, so the root comes first.
    const std::int32_t index = static_cast<std::int32_t>(source.nodes.size());
    source.nodes.emplace_back();
    if (x1 - x0 == 1 && z1 - z0 == 1) {
        // Matches the order in which Fixture pushes the sectors, z outside and x inside: cell x =
        // 3, z = 2 is sector 2 * 32 + 3 = 67.
        source.nodes[index].sectors = {static_cast<std::uint32_t>(z0 * kGrid + x0)};
        return index;
    }
    const bool alongX = x1 - x0 >= z1 - z0;
    // The longer side is halved and is at least 2 cells here, so mid lies strictly inside and
    // neither half is empty. The full grid splits first at x cell 16, which is 1600 in world
    // units.
    const int mid = alongX ? (x0 + x1) / 2 : (z0 + z1) / 2;
    const std::int32_t below = alongX ? AddNodes(source, x0, mid, z0, z1) : AddNodes(source, x0, x1, z0, mid);
    const std::int32_t above = alongX ? AddNodes(source, mid, x1, z0, z1) : AddNodes(source, x0, x1, mid, z1);
    // Taken only now that both subtrees are in place, since no more nodes are added while this
    // reference is in use.
    SectorNodeSource& node = source.nodes[index];
    node.axis = alongX ? 0 : 2;
    node.split = static_cast<float>(mid) * kCell;
    node.below = below;
    node.above = above;
    return index;
}

struct Fixture {
    WorldSectorData data;
    std::vector<std::vector<float>> boxes;
    std::vector<QVVector> points;

    Fixture() {
        SectorsSource source;
        for (int z = 0; z < kGrid; ++z) {
            for (int x = 0; x < kGrid; ++x) {
                source.sectors.push_back(BoxSector("cell", {x * kCell, 0, z * kCell}, {(x + 1) * kCell, 300, (z + 1) * kCell}));
            }
        }
        AddNodes(source, 0, kGrid, 0, kGrid);
        CWorldRecordWriter writer;
        WriteSectorsBlock(writer, source);
        // The stream reads from the writer's bytes, so the writer has to outlive it; it does, as
        // the stream is released further down in this same scope.
        IInStream* const stream = CreateMemInStream(writer.Bytes().data(), static_cast<std::uint32_t>(writer.Bytes().size()), false);
        if (!stream || !data.Load(*stream)) std::abort();
        stream->Release();
        // A fixed seed makes the random sequence repeat, so runs of one build can be compared.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> across(0.0f, kGrid * kCell);
        std::uniform_real_distribution<float> size(10.0f, 150.0f);
        for (int i = 0; i < kQueries; ++i) {
            const float x = across(random);
            const float z = across(random);
            const float half = size(random);
            // Boxes are 20 to 300 units wide and may reach past the grid's edge. Their middle
            // height of 50 is within the sectors' 0 to 300, so height alone rules no sector out.
            boxes.push_back({x - half, 50 - half, z - half, x + half, 50 + half, z + half});
            points.push_back({across(random), 100, across(random)});
        }
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Has the callback form FindSectorsInBox takes; user must point to the caller's std::uint32_t
// counter.
void Count(WorldSector&, void* user) { ++*static_cast<std::uint32_t*>(user); }

void BM_TreeBoxes(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        std::uint32_t found = 0;
        for (const std::vector<float>& box : f.boxes) f.data.FindSectorsInBox(box.data(), Count, &found);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TreeBoxes)->Unit(benchmark::kMicrosecond);

void BM_EverySectorBoxes(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        std::uint32_t found = 0;
        for (const std::vector<float>& box : f.boxes) {
            // No early end, as a box may touch several sectors: one pass over the queries costs
            // 1,024 * 1,024 = 1,048,576 tests.
            for (std::uint32_t i = 0; i < f.data.sectorCount; ++i) found += f.data.sectors[i].TouchesBox(box.data());
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_EverySectorBoxes)->Unit(benchmark::kMicrosecond);

void BM_TreePoints(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        for (const QVVector& p : f.points) benchmark::DoNotOptimize(f.data.FindSectorAtPoint(p));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TreePoints)->Unit(benchmark::kMicrosecond);

void BM_EverySectorPoints(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        for (const QVVector& p : f.points) {
            const WorldSector* hit = nullptr;
            // Stops at the first hit, so the cost depends on the sector's place in the array: a
            // point in sector 67 takes 68 tests.
            for (std::uint32_t i = 0; i < f.data.sectorCount && !hit; ++i) {
                if (f.data.sectors[i].ContainsPoint(p)) hit = &f.data.sectors[i];
            }
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_EverySectorPoints)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // The names passed to Time must match the benchmark functions' names, so renaming one
        // means changing it here too.
        bench_PrintRatioLine("the sector tree / every sector tried: boxes %.1fx, points %.1fx the rate (no goal set)",
                             bench_RateRatio(reporter.Time("BM_TreeBoxes"), reporter.Time("BM_EverySectorBoxes")),
                             bench_RateRatio(reporter.Time("BM_TreePoints"), reporter.Time("BM_EverySectorPoints")));
    });
}
