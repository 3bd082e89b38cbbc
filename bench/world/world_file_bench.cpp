// A world file of about 55 MB (2,500 world models, blockers, particle
// blockers, a string table, box shapes and assets no handler serves) loaded
// through the file manager and CWorldSharedBSP::Load and released, against
// read() of the same file into one buffer; both from the page cache. The
// goal is at least half the read() rate. Prints the ratio at the end.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "tests/support/temp_folder.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/tree/world_tree.h"

namespace {

constexpr std::uint32_t kModels = 2500;
constexpr std::uint32_t kQuadsPerModel = 250;
constexpr std::uint32_t kBlockers = 2000;
constexpr std::uint32_t kStrings = 5000;
constexpr std::uint32_t kAssets = 5000;
constexpr const char* kWorldName = "worlds\\big.World00p";

// A model of quads in a column, each on its own node of a chain: what the
// reader does per polygon, node and vertex is the same as for real ones.
BspSource QuadColumn(std::uint32_t model) {
    BspSource bsp;
    bsp.flags = model == 0 ? 1 : 0;
    const float x = static_cast<float>(model % 50) * 40.0f - 1000.0f;
    const float z = static_cast<float>(model / 50) * 40.0f - 1000.0f;
    for (std::uint32_t q = 0; q < kQuadsPerModel; ++q) {
        const float y = static_cast<float>(q);
        const auto first = static_cast<std::uint32_t>(bsp.vertices.size());
        bsp.vertices.insert(bsp.vertices.end(), {{x, y, z}, {x + 30, y, z}, {x + 30, y, z + 30}, {x, y, z + 30}});
        BspSourcePoly poly;
        poly.flags = 1;
        poly.normalIndex = q % 6;
        poly.distance = y;
        poly.vertexIndices = {first, first + 1, first + 2, first + 3};
        bsp.polys.push_back(std::move(poly));
        const bool last = q + 1 == kQuadsPerModel;
        bsp.nodes.push_back({q, last ? -2 : static_cast<std::int32_t>(q + 1), -1});
    }
    bsp.root = 0;
    bsp.FitBox();
    return bsp;
}

WorldDesc BigWorld() {
    WorldDesc world;
    world.extentsMin = {-1100, -100, -1100};
    world.extentsMax = {1100, 400, 1100};
    world.treeDepth = 4;
    world.normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::uint32_t m = 0; m < kModels; ++m) {
        WorldModelDesc model;
        model.name = m == 0 ? "PhysicsBsp" : "Model" + std::to_string(m);
        model.bsp = QuadColumn(m);
        model.shape = WorldShapeKind::kBox;
        world.models.push_back(std::move(model));
    }
    for (std::uint32_t b = 0; b < kBlockers; ++b) {
        const float x = static_cast<float>(b) - 1000.0f;
        world.blockers.push_back({{1, 0, 0}, x, {{x, 0, 0}, {x, 0, 50}, {x, 50, 50}, {x, 50, 0}}});
        world.particleBlockers.push_back({{1, 0, 0}, -x, {{x, 0, 0}, {x, 0, 50}, {x, 50, 50}, {x, 50, 0}}});
    }
    for (std::uint32_t s = 0; s < kStrings; ++s) world.strings.push_back({"Entry" + std::to_string(s), s, s % 4});
    for (std::uint32_t a = 0; a < kAssets; ++a) {
        world.assets.assets.push_back({"props\\set" + std::to_string(a % 20), "prop" + std::to_string(a) + ".nohandler"});
    }
    return world;
}

struct Fixture {
    TempFolder folder;
    const std::string root = folder.Disk();
    std::string diskPath;
    std::size_t size = 0;

    Fixture() {
        std::filesystem::create_directories(root + "/worlds");
        diskPath = root + "/worlds/big.World00p";
        const std::vector<std::uint8_t> bytes = WriteWorldFile(BigWorld());
        size = bytes.size();
        std::ofstream out(diskPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out || !GetFileMgr().AddTree(root.c_str())) std::abort();
        CPhysicsSystem::Instance().Init();
    }
    ~Fixture() {
        GetFileMgr().Term();
        CPhysicsSystem::Instance().Term();
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void ReadWholeFile(const Fixture& fixture) {
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[fixture.size]);
    const int fd = ::open(fixture.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < fixture.size) {
        const ssize_t got = ::read(fd, buffer.get() + done, fixture.size - done);
        if (got <= 0) std::abort();
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
}

void LoadAndRelease(CWorldTree& tree) {
    IInStream* const stream = GetFileMgr().OpenFile(kWorldName);
    if (!stream) std::abort();
    CWorldSharedBSP& world = world_GetSharedBSP();
    const bool loaded = world.Load(*stream, tree, kWorldName);
    stream->Release();
    if (!loaded || world.GetNumBsps() != kModels) std::abort();
    world.Release();
    world.UnloadWorldAssets();
    tree.Term();
}

void BM_ReadFile(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    ReadWholeFile(fixture);
    for (auto _ : state) ReadWholeFile(fixture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}

void BM_LoadWorld(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    CWorldTree tree;
    LoadAndRelease(tree);
    for (auto _ : state) LoadAndRelease(tree);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}

BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto read = reporter.times.find("BM_ReadFile");
    const auto load = reporter.times.find("BM_LoadWorld");
    if (read != reporter.times.end() && load != reporter.times.end() && load->second > 0) {
        std::printf("world load vs read(): %.2fx the rate (read %.2f ms, load %.2f ms for %.1f MB; goal 0.5x)\n",
                    read->second / load->second, read->second, load->second,
                    static_cast<double>(GetFixture().size) / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
