// 2,000 resources of 1-8 KiB loaded at once through a trivial type: from one
// bundle (LoadBundle, then UnloadBundle), against the same bytes as loose
// files in the same folder loaded one by one (LoadResource, then
// UnloadResource), the way a level's resources load without a bundle. All
// read from the page cache.

#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/memory/mem.h"
#include "files/bundles/resource_bundle.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "qv_resource.h"
#include "tests/support/temp_folder.h"
#include "tools/bundle/bundle_writer.h"

namespace {

// Times loading and unloading one set of small resources, once through separate files and once
// through a bundle of the same bytes. The fixture writes both forms into one temporary folder,
// mounts it and sets up the resource manager with a type that merely copies bytes into memory.
// Both benchmarks go through that manager and unload everything within the iteration, so the next
// one has to load again.
constexpr int kResources = 2000;
constexpr std::uint32_t kMinSize = 1024;
constexpr std::uint32_t kMaxSize = 8 * 1024;

class RawType final : public IResourceType {
public:
    // Counting does nothing here because the fixture owns the type as a plain member; a Release
    // that deleted it would be wrong.
    void AddRef() override {}
    void Release() override {}
    void* Load(IInStream* stream, IResourceLoadContext*) override {
        const auto size = static_cast<std::uint32_t>(stream->GetLen());
        // The block starts with the byte count in 4 bytes, followed by the data, so a file of 1024
        // bytes takes 1028. GetMemory later reads the count back from the front.
        void* data = mem_Alloc(size + 4);
        if (!data) return nullptr;
        *static_cast<std::uint32_t*>(data) = size;
        if (stream->Read(static_cast<char*>(data) + 4, size) != QV_OK) {
            // On a failed read the block is freed here, since the caller gets only null and could
            // not free it.
            mem_Free(data);
            return nullptr;
        }
        return data;
    }
    // Passes on the very block Load made, so Discard and Free can both return it with mem_Free.
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override { return loaded; }
    void Discard(void* loaded, IResourceLoadContext*) override { mem_Free(loaded); }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext*) override { mem_Free(data); }
    std::uint32_t GetMemory(void* data) override { return *static_cast<std::uint32_t*>(data); }
};

class Context final : public IResourceLoadContext {
public:
    void AddRef() override {}
    void Release() override {}
};

struct Fixture {
    // Must stay ahead of root, which is initialised from it. Members are destroyed in reverse
    // order, so the folder also outlives the type and the context.
    TempFolder folder;
    const std::string root = folder.Disk();
    std::vector<std::string> names;
    RawType type;
    Context context;

    Fixture() {
        std::vector<BundleMemberSource> members;
        std::uint32_t state = 77;
        for (int i = 0; i < kResources; ++i) {
            state = state * 1103515245u + 12345u;
            // The remainder is 0 to 7168, which gives 1024 to 8192 bytes. For i = 0 the state
            // becomes 3366307586, the remainder is 1693 and the size 2717.
            const std::uint32_t size = kMinSize + (state >> 8) % (kMaxSize - kMinSize + 1);
            std::vector<std::uint8_t> bytes(size);
            for (std::uint32_t b = 0; b < size; ++b) bytes[b] = static_cast<std::uint8_t>(b * 7 + i);
            char name[32];
            std::snprintf(name, sizeof(name), "item%04d.raw", i);
            names.push_back(name);
            // The loose file has to be written before the bytes are moved into the bundle's member
            // list below.
            std::ofstream(root + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            members.push_back({name, std::move(bytes), {}, {}});
        }
        const std::vector<std::uint8_t> bundle = WriteBundle(members);
        std::ofstream(root + "/level.bndl", std::ios::binary)
            .write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
        if (!GetFileMgr().AddTree(root.c_str())) std::abort();
        if (!GetResourceMgr().RegisterType("raw", &type)) std::abort();
        GetResourceMgr().SetLoadContext(&context);
        // BM_LooseFiles expects the data to be there as soon as LoadResource returns, so it
        // depends on this mode of the manager.
        if (!GetResourceMgr().Init(false)) std::abort();
    }
    ~Fixture() {
        // The destructor body runs before the members go, so both managers are shut down while the
        // type, the context and the folder still exist.
        GetResourceMgr().Term();
        GetFileMgr().Term();
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// The reference: every resource from its own file.
void BM_LooseFiles(benchmark::State& state) {
    const Fixture& fixture = GetFixture();
    CResourceMgr& mgr = GetResourceMgr();
    std::vector<CResource*> resources;
    resources.reserve(kResources);
    for (auto _ : state) {
        for (const std::string& name : fixture.names) {
            CResource* resource = mgr.GetResource(name.c_str());
            // A load that fails or hasn't finished ends the program, so an incomplete pass can't
            // pass for a fast one.
            if (!mgr.LoadResource(resource) || !resource->HasData()) std::abort();
            resources.push_back(resource);
        }
        // Unloading starts only once the whole set is loaded, as with the bundle. UnloadResource
        // answers LoadResource, and Release gives up the reference from GetResource.
        for (CResource* resource : resources) {
            mgr.UnloadResource(resource);
            resource->Release();
        }
        // Without this the next iteration would unload and release the old pointers again. The
        // reserved capacity stays.
        resources.clear();
    }
    state.SetItemsProcessed(state.iterations() * kResources);
}
BENCHMARK(BM_LooseFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bundle(benchmark::State& state) {
    // Called only for its setup, since this benchmark may be the first or only one to run.
    GetFixture();
    CResourceMgr& mgr = GetResourceMgr();
    for (auto _ : state) {
        CResourceBundle* bundle = mgr.LoadBundle("level.bndl");
        // Checks that the bundle loaded the full 2,000 resources, so both benchmarks do the same
        // amount of work.
        if (!bundle || bundle->GetStats().loaded != kResources) std::abort();
        mgr.UnloadBundle(bundle);
    }
    state.SetItemsProcessed(state.iterations() * kResources);
}
BENCHMARK(BM_Bundle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // UseRealTime adds /real_time to the benchmark's name, which is why the names here end in
        // a slash.
        const double loose = reporter.Time("BM_LooseFiles/");
        const double bundle = reporter.Time("BM_Bundle/");
        std::printf("loose files %.2f ms, one bundle %.2f ms\n", loose, bundle);
        bench_PrintRatioLine("one bundle / loose files one by one: %.2fx the rate (no goal set)",
                             bench_RateRatio(bundle, loose));
    });
}
