// One frame of the sample world's room with the steps under its point light
// (light and stencil shadows on), drawn through the renderer interface and
// the whole renderer, against the same frame's device calls replayed
// straight to the device from the forwarding recorder's log of that frame.
// Both end on the same event query, so rasterisation counts on both sides.
// On the recording backend the same pair shows the renderer's own cost
// apart from rasterisation. The renderer's third frame is also counted for
// heap allocations: the engine heap's and the global operator new's.
#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_times.h"
#include "core/memory/mem.h"
#include "platform/gfx/gl/gl_shell.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "render/support/forwarding/forwarding_gfx.h"
#include "render/support/sample_scene.h"

// Global operator new, counted while a frame is being counted; the first
// sites are kept as return addresses to name them afterwards.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::uint64_t> g_news{0};
constexpr int kSiteDepth = 12;
constexpr std::size_t kSitesKept = 4096;
void* g_sites[kSitesKept][kSiteDepth];
int g_siteDepths[kSitesKept];
thread_local bool t_inHook = false;

void CountNew() {
    if (!g_counting.load(std::memory_order_relaxed) || t_inHook) return;
    t_inHook = true;
    const std::uint64_t index = g_news.fetch_add(1, std::memory_order_relaxed);
    if (index < kSitesKept) g_siteDepths[index] = backtrace(g_sites[index], kSiteDepth);
    t_inHook = false;
}
}  // namespace

// The replacement pairs malloc with free on purpose; the compiler cannot
// see that every block of these operators comes from malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    CountNew();
    if (void* const block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using gfx::forwarding::Recorder;

enum Backend : int { kGL = 0, kRecordingBackend = 1 };

// The first scene: above the south room's middle, looking down towards the
// steps and the model under the light.
const sample_scene::Camera kCamera{{60, 120, 20}, -2.36f, 0.3f};

gfx::IShell* ForwardedGL(PlatformWindowHandle) { return gfx::forwarding::WrapShell(gfx::gl::CreateHeadlessShell()); }

gfx::IShell* g_recordingShell = nullptr;
gfx::IShell* ForwardedRecording(PlatformWindowHandle) {
    gfx::recording::Script script = gfx::recording::DefaultScript();
    g_recordingShell = gfx::recording::CreateShell(script);
    return gfx::forwarding::WrapShell(g_recordingShell);
}

struct AllocationCount {
    // Engine-heap blocks, operator new called from the engine's own code,
    // and operator new called from the system's libraries (the GL driver).
    std::uint64_t engineHeap = 0, engineNew = 0, libraryNew = 0;
    std::vector<std::string> sites;
};

// "function" (demangled where the symbol is exported) or "module+offset".
std::string FrameName(void* address, Dl_info& info) {
    if (info.dli_sname) {
        int status = 0;
        char* const demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled ? demangled : info.dli_sname;
        std::free(demangled);
        return name.substr(0, 100);
    }
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx",
                  static_cast<std::size_t>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
    const std::string module = info.dli_fname ? info.dli_fname : "?";
    return module.substr(module.rfind('/') + 1) + offset;
}

bool IsRuntime(const Dl_info& info) {
    const std::string module = info.dli_fname ? info.dli_fname : "";
    return module.find("libstdc++") != std::string::npos || module.find("libc.so") != std::string::npos;
}

std::uint64_t EngineHeapAllocations() {
    IQVMemory* const memory = mem_GetInterface();
    if (!memory) return 0;
    QVMemoryStats stats{};
    memory->GetStats(&stats);
    return stats.allocCalls;
}

// The scene on one backend with its recorded frame; one at a time, since
// the renderer is one per process.
class Scene {
public:
    explicit Scene(Backend backend) : backend_(backend) {
        scene_.SetShellFactory(backend == kGL ? ForwardedGL : ForwardedRecording);
        if (!scene_.Start(error_)) return;
        device_ = gfx::forwarding::RealDevice(scene_.Device());
        recorder_ = gfx::forwarding::RecorderOf(scene_.Device());
        if (!recorder_ || device_->CreateQuery(gfx::QUERYTYPE_EVENT, &fence_) != gfx::OK) {
            error_ = "no recorder or no event query";
            return;
        }
        // Two frames to settle, the third counted, the fourth recorded.
        if (!Frame() || !Frame()) {
            error_ = "the scene does not render";
            return;
        }
        // Backtraces load their unwinder on first use; not in the count.
        void* warm[2];
        backtrace(warm, 2);
        const std::uint64_t heapBefore = EngineHeapAllocations();
        g_news = 0;
        g_counting = true;
        const bool third = Frame();
        g_counting = false;
        third_.engineHeap = EngineHeapAllocations() - heapBefore;
        NameSites();
        recorder_->Start();
        const bool recorded = Frame();
        recorder_->Stop();
        // QV_BENCH_PRINT_CALLS=1 lists the recorded frame.
        if (const char* const print = std::getenv("QV_BENCH_PRINT_CALLS"); print && *print == '1') {
            for (const std::string& call : recorder_->Calls()) std::printf("%s\n", call.c_str());
        }
        if (!third || !recorded) {
            error_ = "the scene does not render";
            return;
        }
        up_ = true;
    }
    ~Scene() {
        if (recorder_) recorder_->Clear();
        if (fence_) fence_->Release();
        scene_.Stop();
        g_recordingShell = nullptr;
    }

    bool Up() const { return up_; }
    const std::string& Error() const { return error_; }
    const AllocationCount& Third() const { return third_; }
    std::size_t LoggedCalls() const { return recorder_ ? recorder_->Calls().size() : 0; }

    bool Frame() {
        const bool drawn = scene_.Render(kCamera);
        Finish();
        return drawn;
    }
    void Replay() {
        recorder_->Replay();
        Finish();
    }

private:
    void Finish() {
        fence_->Issue(gfx::issue::END);
        std::uint32_t done = 0;
        while (fence_->GetData(&done, sizeof done, gfx::GETDATA_FLUSH) == gfx::S_NOTDONE) {
        }
        // The recording backend's own log would grow without end.
        if (backend_ == kRecordingBackend && g_recordingShell) gfx::recording::ClearCallLog(g_recordingShell);
    }
    // Each counted block goes to the first caller outside the C++ runtime:
    // the executable is the engine, anything else a system library.
    void NameSites() {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&EngineHeapAllocations), &self);
        const std::size_t kept = std::min<std::uint64_t>(g_news, kSitesKept);
        std::map<std::string, int> counts;
        for (std::size_t i = 0; i < kept; ++i) {
            // Frame 0 is the counter, 1 operator new.
            int frame = 2;
            Dl_info info{};
            for (; frame < g_siteDepths[i]; ++frame) {
                if (dladdr(g_sites[i][frame], &info) && !IsRuntime(info)) break;
            }
            if (frame >= g_siteDepths[i] || info.dli_fbase != self.dli_fbase) {
                ++third_.libraryNew;
                continue;
            }
            ++third_.engineNew;
            std::string site;
            for (int up = frame; up < g_siteDepths[i]; ++up) {
                Dl_info caller{};
                if (!dladdr(g_sites[i][up], &caller)) break;
                site += (up > frame ? " < " : "") + FrameName(g_sites[i][up], caller);
            }
            ++counts[site];
        }
        if (g_news > kSitesKept) third_.sites.push_back("(only the first " + std::to_string(kSitesKept) + " placed)");
        for (const auto& [site, count] : counts) third_.sites.push_back(std::to_string(count) + "x " + site);
    }

    Backend backend_;
    sample_scene::SampleScene scene_;
    std::string error_;
    bool up_ = false;
    gfx::IDevice* device_ = nullptr;
    Recorder* recorder_ = nullptr;
    gfx::IQuery* fence_ = nullptr;
    AllocationCount third_;
};

std::unique_ptr<Scene> g_scene;
std::map<int, AllocationCount> g_thirdFrames;
std::map<int, std::size_t> g_loggedCalls;

Scene* SceneOn(Backend backend, benchmark::State& state) {
    static int current = -1;
    if (current != backend) {
        g_scene.reset();
        g_scene = std::make_unique<Scene>(backend);
        current = backend;
        if (g_scene->Up()) {
            g_thirdFrames[backend] = g_scene->Third();
            g_loggedCalls[backend] = g_scene->LoggedCalls();
        }
    }
    if (g_scene->Up()) return g_scene.get();
    state.SkipWithError(g_scene->Error().c_str());
    return nullptr;
}

// Per-frame times of each side, in milliseconds.
struct FrameTimes {
    std::vector<double> renderer, replay;
};
std::map<int, FrameTimes> g_times;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double Milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The renderer's frame and the replay alternate, so a busy machine slows
// both alike; the medians of the pairs give the ratio.
void BM_FramePairs(benchmark::State& state) {
    const auto backend = static_cast<Backend>(state.range(0));
    Scene* const scene = SceneOn(backend, state);
    if (!scene) return;
    FrameTimes& times = g_times[backend];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene->Frame();
        const auto rendered = std::chrono::steady_clock::now();
        scene->Replay();
        const auto replayed = std::chrono::steady_clock::now();
        times.renderer.push_back(Milliseconds(start, rendered));
        times.replay.push_back(Milliseconds(rendered, replayed));
    }
    state.counters["renderer_ms"] = Median(times.renderer);
    state.counters["replay_ms"] = Median(times.replay);
}

BENCHMARK(BM_FramePairs)->Arg(kGL)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_FramePairs)->Arg(kRecordingBackend)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    const int result = bench_Main(argc, argv, [](const TimeKeepingReporter&) {
        for (const auto& [backend, third] : g_thirdFrames) {
            std::printf("%s: %zu calls in the recorded frame; third frame: %llu engine-heap blocks, %llu operator new "
                        "from the engine, %llu from system libraries\n",
                        backend == kGL ? "GL" : "recording backend", g_loggedCalls[backend],
                        static_cast<unsigned long long>(third.engineHeap),
                        static_cast<unsigned long long>(third.engineNew),
                        static_cast<unsigned long long>(third.libraryNew));
            // The recording backend's blocks are its own call log's lines.
            if (backend != kGL) continue;
            for (const std::string& site : third.sites) std::printf("  %s\n", site.c_str());
        }
        const AllocationCount gl = g_thirdFrames.count(kGL) ? g_thirdFrames[kGL] : AllocationCount{};
        const auto ratio = [](int backend) {
            const FrameTimes& times = g_times[backend];
            return bench_TimeRatio(Median(times.renderer), Median(times.replay));
        };
        for (const auto& [backend, times] : g_times) {
            std::printf("%s: median frame %.4f ms through the renderer, %.4f ms replayed (%zu pairs)\n",
                        backend == kGL ? "GL" : "recording backend", Median(times.renderer), Median(times.replay),
                        times.renderer.size());
        }
        bench_PrintRatioLine(
            "the scene frame through the renderer / its replay: %.2fx the time on GL (goal <= 1.3x), %.2fx on the "
            "recording backend; third frame on GL: %llu heap allocations by the engine (goal 0)",
            ratio(kGL), ratio(kRecordingBackend), static_cast<unsigned long long>(gl.engineHeap + gl.engineNew));
    });
    g_scene.reset();
    return result;
}
