// A world file of about 55 MB (2,500 world models, blockers, particle
// blockers, a string table, box shapes and assets no handler serves) loaded
// through the file manager and CWorldSharedBSP::Load and released, against
// read() of the same file into freshly allocated memory of the loaded
// world's size (the engine heap's large-block allocation, as the world's
// block; the part beyond the file cleared), and into one buffer reused
// across runs; all from the page cache. The load pays for its fresh memory,
// so the goal is at least the rate of the first reference.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/mem.h"
#include "files/manager/file_mgr.h"
#include "tests/support/temp_folder.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/tree/world_tree.h"

namespace {

// Writes one large generated world to a temporary folder, then times loading it against two plain
// reads of the same file. BigWorld describes the content, Fixture puts it on disk and mounts the
// folder, and the benchmarks share that fixture. LoadAndRelease drives a complete load and
// teardown of the one shared world object, so each pass has to leave it empty for the next.
// LoadedWorldBytes measures the loaded world's heap use, which sets the block size for the
// fresh-memory read. The three runs count the file's size as bytes processed, which keeps their
// rates comparable.
constexpr std::uint32_t kModels = 2500;
constexpr std::uint32_t kQuadsPerModel = 250;
constexpr std::uint32_t kBlockers = 2000;
constexpr std::uint32_t kStrings = 5000;
constexpr std::uint32_t kAssets = 5000;
// Relative to the folder Fixture mounts, and must name the same file as diskPath there; otherwise
// OpenFile finds nothing and the run aborts.
constexpr const char* kWorldName = "worlds\\big.World00p";

// A model of quads in a column, each on its own node of a chain: what the
// reader does per polygon, node and vertex is the same as for real ones.
BspSource QuadColumn(std::uint32_t model) {
    BspSource bsp;
    bsp.flags = model == 0 ? 1 : 0;
    // Spreads the models over a 50 by 50 grid, 40 units apart: model 51 stands at x = -960, z =
    // -960. The quads are 30 wide, so neighbouring columns stay apart and all fit inside
    // BigWorld's extents.
    const float x = static_cast<float>(model % 50) * 40.0f - 1000.0f;
    const float z = static_cast<float>(model / 50) * 40.0f - 1000.0f;
    for (std::uint32_t q = 0; q < kQuadsPerModel; ++q) {
        const float y = static_cast<float>(q);
        // Read before the insert, so it is the index of this quad's first corner: quad 2 starts at
        // 8 and uses vertices 8 to 11.
        const auto first = static_cast<std::uint32_t>(bsp.vertices.size());
        bsp.vertices.insert(bsp.vertices.end(), {{x, y, z}, {x + 30, y, z}, {x + 30, y, z + 30}, {x, y, z + 30}});
        BspSourcePoly poly;
        poly.flags = 1;
        // Indexes the six entries of world.normals in BigWorld; shortening that list would leave
        // indices out of range.
        poly.normalIndex = q % 6;
        poly.distance = y;
        poly.vertexIndices = {first, first + 1, first + 2, first + 3};
        bsp.polys.push_back(std::move(poly));
        const bool last = q + 1 == kQuadsPerModel;
        // Node q holds polygon q and links to node q + 1, so node 0 leads to 1 and so on; the last
        // one, 249, has no successor and carries -2 instead.
        bsp.nodes.push_back({q, last ? -2 : static_cast<std::int32_t>(q + 1), -1});
    }
    bsp.root = 0;
    // Runs after the loop because the box can only be fitted once all vertices are there.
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
        // Model 0 is the special one: it gets this name here and flag 1 in QuadColumn, and the two
        // have to stay on the same model.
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
        // Spreads the assets over 20 folders while the file names stay unique: asset 21 is
        // prop21.nohandler in props\set1.
        world.assets.assets.push_back({"props\\set" + std::to_string(a % 20), "prop" + std::to_string(a) + ".nohandler"});
    }
    return world;
}

// Members are initialised in order of declaration, so folder must stay ahead of root, which is
// taken from it. On the way out the destructor body shuts the file manager down first, and the
// temporary folder goes after that.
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
        // Closed before the check so that a failure while flushing the last bytes also shows in
        // the stream's state.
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

// The buffer must hold at least fixture.size bytes. Opening and closing the file are part of the
// measured cost.
void ReadWholeFile(const Fixture& fixture, std::uint8_t* buffer) {
    const int fd = ::open(fixture.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < fixture.size) {
        // read() may return fewer bytes than asked for, so the loop carries on from where it
        // stopped. A result of 0 means the file ended early and aborts like an error, as the loop
        // would otherwise never finish.
        const ssize_t got = ::read(fd, buffer + done, fixture.size - done);
        if (got <= 0) std::abort();
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer);
}

void LoadAndRelease(CWorldTree& tree) {
    IInStream* const stream = GetFileMgr().OpenFile(kWorldName);
    if (!stream) std::abort();
    CWorldSharedBSP& world = world_GetSharedBSP();
    const bool loaded = world.Load(*stream, tree, kWorldName);
    stream->Release();
    // The model count guards against timing a load that reported success but brought in only part
    // of the world.
    if (!loaded || world.GetNumBsps() != kModels) std::abort();
    world.Release();
    world.UnloadWorldAssets();
    tree.Term();
}

// Engine heap bytes the loaded world holds, measured once.
std::uint64_t LoadedWorldBytes() {
    // The lambda runs on the first call only; later calls return the stored figure. It needs
    // GetFixture to have run, since the file is opened through the folder mounted there. Without
    // the memory interface the result is 0.
    static const std::uint64_t bytes = [] {
        IQVMemory* const memory = mem_GetInterface();
        if (!memory) return std::uint64_t{0};
        CWorldTree tree;
        QVMemoryStats before{}, after{};
        memory->GetStats(&before);
        IInStream* const stream = GetFileMgr().OpenFile(kWorldName);
        CWorldSharedBSP& world = world_GetSharedBSP();
        if (!stream || !world.Load(*stream, tree, kWorldName)) std::abort();
        // Released before the second reading of the statistics, so the stream's own memory is not
        // counted as the world's.
        stream->Release();
        memory->GetStats(&after);
        world.Release();
        world.UnloadWorldAssets();
        tree.Term();
        return after.bytesInUse - before.bytesInUse;
    }();
    return bytes;
}

void BM_ReadFileFreshMemory(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    const std::uint64_t worldBytes = LoadedWorldBytes();
    // Catches the 0 from LoadedWorldBytes, and also keeps worldBytes - fixture.size below from
    // wrapping around to a huge length.
    if (worldBytes < fixture.size) {
        state.SkipWithError("the world's size is unknown without the memory module");
        return;
    }
    for (auto _ : state) {
        // Allocated and freed inside the loop on purpose: the cost of getting new memory belongs
        // to this reference, as it does to a load.
        auto* const memory = static_cast<std::uint8_t*>(mem_AllocLarge(worldBytes));
        if (!memory) std::abort();
        ReadWholeFile(fixture, memory);
        std::memset(memory + fixture.size, 0, worldBytes - fixture.size);
        // Makes the compiler treat the memory as observed, so the clearing just before the free is
        // not dropped as a dead store.
        benchmark::ClobberMemory();
        mem_Free(memory);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
    state.counters["world_MB"] = static_cast<double>(worldBytes) / 1e6;
}

void BM_ReadFileReusedBuffer(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[fixture.size]);
    // An untimed first read touches the buffer's pages and brings the file into the page cache,
    // leaving just the repeated copy to be timed.
    ReadWholeFile(fixture, buffer.get());
    for (auto _ : state) ReadWholeFile(fixture, buffer.get());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}

void BM_LoadWorld(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    CWorldTree tree;
    // One untimed round first, so costs that arise only on the first load stay out of the figures.
    LoadAndRelease(tree);
    for (auto _ : state) LoadAndRelease(tree);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.size));
}

// Each reference beside the load, so both meet the same machine.
BENCHMARK(BM_ReadFileFreshMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileReusedBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        const double load = reporter.Time("BM_LoadWorld");
        const double fresh = reporter.Time("BM_ReadFileFreshMemory");
        const double reused = reporter.Time("BM_ReadFileReusedBuffer");
        std::printf("world file %.1f MB, loaded world %.1f MB: load %.2f ms, read() into fresh memory %.2f ms, "
                    "into a reused buffer %.2f ms\n",
                    static_cast<double>(GetFixture().size) / 1e6, static_cast<double>(LoadedWorldBytes()) / 1e6, load,
                    fresh, reused);
        // The arguments are times while the result is read as a rate, so a shorter load gives a
        // larger figure: a 40 ms load against a 50 ms read is 1.25x and meets the goal.
        bench_PrintRatioLine("world load / read() of the file into fresh memory of the world's size: %.2fx the rate "
                             "(goal >= 1.0x); / read() into a reused buffer: %.2fx the rate",
                             bench_RateRatio(load, fresh), bench_RateRatio(load, reused));
    });
}
