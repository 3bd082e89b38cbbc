// 2,000 resources of 4-64 KiB from one archive: loaded through a trivial
// resource type on the loader thread while the main thread runs 1 ms frames
// that finalise what finished, against reading the same bytes one after the
// other on one thread, keeping each resource's block as loaded resources do
// (and, for comparison, into one reused block). All read from the page
// cache. Besides the rates it reports how long the main thread's frame spent
// at most in the manager: queueing a load (with its 99.9th percentile) and
// finalising.

#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/mem.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "qv_resource.h"
#include "tests/support/temp_folder.h"
#include "tools/archive/archive_writer.h"

namespace {

constexpr int kResources = 2000;
constexpr std::uint32_t kMinSize = 4 * 1024;
constexpr std::uint32_t kMaxSize = 64 * 1024;
constexpr auto kFramePeriod = std::chrono::milliseconds(1);

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What Load makes: the bytes of the file behind their length.
struct RawData {
    std::uint32_t size;
    unsigned char bytes[1];
};

RawData* ReadRaw(IInStream* stream) {
    const auto size = static_cast<std::uint32_t>(stream->GetLen());
    auto* data = static_cast<RawData*>(mem_Alloc(offsetof(RawData, bytes) + size));
    if (!data) return nullptr;
    data->size = size;
    if (stream->Read(data->bytes, size) != QV_OK) {
        mem_Free(data);
        return nullptr;
    }
    return data;
}

class RawType final : public IResourceType {
public:
    void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    void* Load(IInStream* stream, IResourceLoadContext*) override { return ReadRaw(stream); }
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override { return loaded; }
    void Discard(void* loaded, IResourceLoadContext*) override { mem_Free(loaded); }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext*) override { mem_Free(data); }
    std::uint32_t GetMemory(void* data) override { return static_cast<RawData*>(data)->size; }

private:
    std::atomic<int> refs_{1};
};

class Context final : public IResourceLoadContext {
public:
    void AddRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() override { refs_.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int> refs_{1};
};

struct Fixture {
    TempFolder folder;
    const std::string root = folder.Disk();
    std::vector<std::string> names;
    std::uint64_t totalBytes = 0;
    Context context;

    Fixture() {
        CArchiveWriter writer;
        std::string error;
        std::uint32_t state = 2024;
        for (int i = 0; i < kResources; ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t size = kMinSize + (state >> 8) % (kMaxSize - kMinSize + 1);
            std::vector<std::uint8_t> data(size);
            for (std::uint32_t b = 0; b < size; ++b) data[b] = static_cast<std::uint8_t>((b * 131 + i) ^ (b >> 9));
            char name[64];
            std::snprintf(name, sizeof(name), "res\\set%02d\\item%04d.raw", i % 40, i);
            names.push_back(name);
            totalBytes += size;
            if (!writer.AddMember(name, std::move(data), false, &error)) std::abort();
        }
        const std::string archive = root + "/resources.qvar";
        if (!writer.WriteToFile(archive, &error)) std::abort();
        if (!GetFileMgr().AddTree(archive.c_str())) std::abort();
        RawType* type = new RawType();
        if (!GetResourceMgr().RegisterType("raw", type)) std::abort();
        type->Release();
        GetResourceMgr().SetLoadContext(&context);
    }
    ~Fixture() {
        GetResourceMgr().Term();
        GetFileMgr().Term();
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Every resource's bytes into a block of its own, kept until all are read,
// as loaded resources keep theirs.
void ReadSequentially(const Fixture& fixture, std::vector<RawData*>* kept) {
    for (const std::string& name : fixture.names) {
        IInStream* stream = GetFileMgr().OpenFile(name.c_str());
        if (!stream) std::abort();
        RawData* data = ReadRaw(stream);
        stream->Release();
        if (!data) std::abort();
        benchmark::DoNotOptimize(data->bytes[data->size - 1]);
        kept->push_back(data);
    }
}

void FreeAll(std::vector<RawData*>* kept) {
    for (RawData* data : *kept) mem_Free(data);
    kept->clear();
}

// The reference: the same bytes read one resource after the other on the
// main thread, the blocks kept until the end as resources keep their data.
void BM_SequentialRead(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    std::vector<RawData*> kept;
    kept.reserve(kResources);
    ReadSequentially(fixture, &kept);  // the pages are cached from here on
    FreeAll(&kept);
    for (auto _ : state) {
        ReadSequentially(fixture, &kept);
        state.PauseTiming();
        FreeAll(&kept);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kResources);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes));
}

// For comparison: one reused block, so no fresh memory is touched.
void BM_SequentialReadOneBlock(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    std::vector<unsigned char> buffer(kMaxSize);
    for (auto _ : state) {
        for (const std::string& name : fixture.names) {
            IInStream* stream = GetFileMgr().OpenFile(name.c_str());
            if (!stream) std::abort();
            if (stream->Read(buffer.data(), static_cast<std::uint32_t>(stream->GetLen())) != QV_OK) std::abort();
            benchmark::DoNotOptimize(buffer.data());
            stream->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kResources);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes));
}

void BM_BackgroundLoad(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    CResourceMgr& manager = GetResourceMgr();
    manager.SetLoadContext(&fixture.context);
    if (!manager.Init(true)) std::abort();
    std::vector<CResource*> resources(kResources);
    Clock::duration longestQueue{};
    std::vector<Clock::duration> queueTimes;
    queueTimes.reserve(static_cast<std::size_t>(kResources) * 64);
    Clock::duration longestFinalize{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kResources; ++i) {
            const Clock::time_point before = Clock::now();
            resources[i] = manager.GetResource(fixture.names[i].c_str());
            if (!manager.LoadResource(resources[i])) std::abort();
            const Clock::duration took = Clock::now() - before;
            longestQueue = std::max(longestQueue, took);
            queueTimes.push_back(took);
        }
        // The frame loop: finalise, then wait for the next frame.
        Clock::time_point frame = Clock::now();
        for (;;) {
            const Clock::time_point before = Clock::now();
            manager.FinalizeLoads();
            longestFinalize = std::max(longestFinalize, Clock::now() - before);
            ++frames;
            if (manager.GetPendingCount() == 0 && resources.back()->HasData() &&
                std::all_of(resources.begin(), resources.end(), [](CResource* r) { return r->HasData(); })) {
                break;
            }
            frame += kFramePeriod;
            std::this_thread::sleep_until(frame);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        for (CResource* resource : resources) {
            manager.UnloadResource(resource);
            resource->Release();
        }
        manager.FinalizeLoads();
    }
    manager.Term();
    state.SetItemsProcessed(state.iterations() * kResources);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes));
    state.counters["max_queue_ms"] = Milliseconds(longestQueue);
    // The longest waits are mostly the scheduler's: this shows what is typical.
    if (!queueTimes.empty()) {
        const auto at = queueTimes.begin() + static_cast<std::ptrdiff_t>(queueTimes.size() * 999 / 1000);
        std::nth_element(queueTimes.begin(), at, queueTimes.end());
        state.counters["p999_queue_ms"] = Milliseconds(*at);
    }
    state.counters["max_finalize_ms"] = Milliseconds(longestFinalize);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialReadOneBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundLoad)->Unit(benchmark::kMillisecond)->UseManualTime();


}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        const double sequential = reporter.Time("BM_SequentialRead/");
        const double background = reporter.Time("BM_BackgroundLoad/");
        if (sequential > 0 && background > 0) {
            const double megabytes = static_cast<double>(GetFixture().totalBytes) / (1024.0 * 1024.0);
            std::printf("sequential %.2f ms (%.0f MiB/s), background %.2f ms (%.0f MiB/s)\n", sequential,
                        megabytes / (sequential / 1000.0), background, megabytes / (background / 1000.0));
        }
        bench_PrintRatioLine("background loading with 1 ms frames / sequential reads on one thread: %.2fx the rate "
                             "(goal >= 0.8x)",
                             bench_RateRatio(background, sequential));
    });
}
