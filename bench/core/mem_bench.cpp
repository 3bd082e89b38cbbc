// The engine heap and its pools through our memory module against the
// runtime heap (glibc malloc): single blocks and batches, one thread and
// four, 16 B to 4 KiB, each case in three rounds of ours, glibc and pool back
// to back, its ratio the median of the rounds'; the batches again in a second
// process with glibc's trimming turned off (GLIBC_TUNABLES), since trimming
// is what makes glibc slow on batches of large blocks.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/memory/mem.h"

namespace {

constexpr int kBatch = 64;
constexpr const char* kUntrimmedPass = "QV_BENCH_MEM_UNTRIMMED";
constexpr const char* kUntrimmedTunables = "glibc.malloc.trim_threshold=4294967296";
constexpr const char* kTimeTag = "untrimmed-time ";
constexpr int kRounds = 3;
constexpr double kMinSeconds = 0.15;  // per run

// One pool per element size, shared by every thread of a run.
IQVMemoryPool* SharedPool(std::size_t size) {
    static IQVMemoryPool* pools[8] = {};
    static std::mutex lock;
    int slot = 0;
    for (std::size_t s = 16; s < size; s *= 4) ++slot;
    std::lock_guard<std::mutex> hold(lock);
    if (!pools[slot]) pools[slot] = mem_CreatePool(static_cast<std::uint32_t>(size), 64);
    return pools[slot];
}

class MallocHeap {
public:
    explicit MallocHeap(std::size_t size) : size_(size) {}
    void* Get() const { return std::malloc(size_); }
    void Put(void* block) const { std::free(block); }

private:
    std::size_t size_;
};

class EngineHeap {
public:
    explicit EngineHeap(std::size_t size) : size_(size) {}
    void* Get() const { return mem_Alloc(size_); }
    void Put(void* block) const { mem_Free(block); }

private:
    std::size_t size_;
};

class PoolHeap {
public:
    explicit PoolHeap(std::size_t size) : pool_(SharedPool(size)) {}
    void* Get() const { return pool_->Take(); }
    void Put(void* block) const { pool_->Give(block); }

private:
    IQVMemoryPool* pool_;
};

bool ModuleReady(benchmark::State& state) {
    if (mem_EnsureInterface()) return true;
    state.SkipWithError("QVMemory.dll is not next to the benchmark");
    return false;
}

// A block made and given back at once: the best case of every allocator.
template <typename Heap>
void SingleBlock(benchmark::State& state) {
    if (!ModuleReady(state)) return;
    const Heap heap(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto* block = static_cast<char*>(heap.Get());
        *block = 1;
        benchmark::DoNotOptimize(block);
        heap.Put(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// 64 blocks live at once, given back in the order they were made, as records
// of a frame or a message queue are.
template <typename Heap>
void Batch(benchmark::State& state) {
    if (!ModuleReady(state)) return;
    const Heap heap(static_cast<std::size_t>(state.range(0)));
    char* blocks[kBatch];
    for (auto _ : state) {
        for (char*& block : blocks) {
            block = static_cast<char*>(heap.Get());
            *block = 1;
        }
        benchmark::DoNotOptimize(blocks);
        for (char* block : blocks) heap.Put(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

const char* const kKinds[] = {"Single", "Batch64"};
const char* const kHeaps[] = {"mem_Alloc", "malloc", "pool"};
const int kSizes[] = {16, 64, 256, 1024, 4096};
const int kThreads[] = {1, 4};

std::string CaseName(const char* kind, int size, int threads) {
    return std::string(kind) + "/" + std::to_string(size) + "/threads:" + std::to_string(threads);
}

// Each case's heaps one after the other, the whole list `kRounds` times, so
// ours and the reference meet the same machine.
void RegisterCases(bool batchesOnly) {
    using Function = void (*)(benchmark::State&);
    const Function functions[2][3] = {{SingleBlock<EngineHeap>, SingleBlock<MallocHeap>, SingleBlock<PoolHeap>},
                                      {Batch<EngineHeap>, Batch<MallocHeap>, Batch<PoolHeap>}};
    for (int round = 0; round < kRounds; ++round) {
        for (int kind = batchesOnly ? 1 : 0; kind < 2; ++kind) {
            for (const int size : kSizes) {
                for (const int threads : kThreads) {
                    // Each round starts the case with the next heap, so no
                    // heap always runs first or last.
                    for (int turn = 0; turn < 3; ++turn) {
                        const int heap = (turn + round) % 3;
                        const std::string name = CaseName(kKinds[kind], size, threads) + "/" + kHeaps[heap] + "/round:" +
                                                 std::to_string(round);
                        benchmark::RegisterBenchmark(name.c_str(), functions[kind][heap])
                            ->Arg(size)
                            ->Threads(threads)
                            ->UseRealTime()
                            ->MinTime(kMinSeconds);
                    }
                }
            }
        }
    }
}

// Times by case, heap and round ("Single/16/threads:1/malloc/round:0").
using Times = std::map<std::string, double>;

Times RoundTimes(const std::map<std::string, double>& runs) {
    Times times;
    for (const auto& [name, time] : runs) {
        const std::size_t round = name.find("/round:");
        if (round == std::string::npos) continue;
        const std::size_t end = name.find('/', round + 1);
        times[name.substr(0, end)] = time;
    }
    return times;
}

// The batches once more in a child process whose glibc does not trim; its
// table goes to our output, its times come back tagged.
Times RunUntrimmedPass() {
    Times times;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return times;
    self[length] = '\0';
    if (std::strchr(self, '\'')) return times;
    const std::string command = std::string("GLIBC_TUNABLES=") + kUntrimmedTunables + " " + kUntrimmedPass + "=1 '" + self + "'";
    std::printf("\nThe batches again with glibc's trimming turned off (GLIBC_TUNABLES=%s):\n", kUntrimmedTunables);
    std::fflush(stdout);
    FILE* const child = popen(command.c_str(), "r");
    if (!child) return times;
    char line[1024];
    while (std::fgets(line, sizeof line, child)) {
        if (std::strncmp(line, kTimeTag, std::strlen(kTimeTag)) == 0) {
            char name[512];
            double time = 0;
            if (std::sscanf(line + std::strlen(kTimeTag), "%511s %lf", name, &time) == 2) times[name] = time;
        } else {
            std::fputs(line, stdout);
        }
    }
    pclose(child);
    return times;
}

// The median over the rounds of glibc's time / the heap's, each round's
// pair measured back to back: a drift of the machine between rounds, which
// is larger than the difference measured, moves both sides of a pair.
double Ratio(const Times& times, const std::string& caseName, const char* ours) {
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        const auto a = times.find(caseName + "/" + ours + suffix);
        const auto b = times.find(caseName + "/malloc" + suffix);
        if (a != times.end() && b != times.end()) ratios.push_back(bench_RateRatio(a->second, b->second));
    }
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t half = ratios.size() / 2;
    return ratios.size() % 2 ? ratios[half] : (ratios[half - 1] + ratios[half]) / 2;
}

// The smallest ratio of a set of cases, with the case it came from.
struct Worst {
    double ratio = 0;
    std::string caseName;
    void Take(double r, const std::string& name) {
        if (r > 0 && (caseName.empty() || r < ratio)) {
            ratio = r;
            caseName = name;
        }
    }
};

void Summarise(const Times& trimmed, const Times& untrimmed) {
    std::printf("\n%-22s %-16s %-16s(x glibc malloc's rate; batches: glibc trimming on / off)\n", "case", "mem_Alloc",
                "pool");
    Worst single, batchOn, batchOff, poolWorst;
    for (int kind = 0; kind < 2; ++kind) {
        for (const int size : kSizes) {
            for (const int threads : kThreads) {
                const std::string name = CaseName(kKinds[kind], size, threads);
                const double ours = Ratio(trimmed, name, "mem_Alloc");
                const double pool = Ratio(trimmed, name, "pool");
                poolWorst.Take(pool, name);
                if (kind == 0) {
                    single.Take(ours, name);
                    std::printf("%-22s %6.2f %9s %6.2f\n", name.c_str(), ours, "", pool);
                    continue;
                }
                const double oursOff = Ratio(untrimmed, name, "mem_Alloc");
                const double poolOff = Ratio(untrimmed, name, "pool");
                batchOn.Take(ours, name);
                batchOff.Take(oursOff, name + " untrimmed");
                poolWorst.Take(poolOff, name + " untrimmed");
                std::printf("%-22s %6.2f / %-6.2f %6.2f / %-6.2f\n", name.c_str(), ours, oursOff, pool, poolOff);
            }
        }
    }
    bench_PrintRatioLine("mem_Alloc / glibc malloc, worst case: single blocks %.2fx (%s), batches %.2fx (%s), batches "
                         "without trimming %.2fx (%s); pools %.2fx (%s) the rate (goal >= 1.0x in every case)",
                         single.ratio, single.caseName.c_str(), batchOn.ratio, batchOn.caseName.c_str(), batchOff.ratio,
                         batchOff.caseName.c_str(), poolWorst.ratio, poolWorst.caseName.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const bool untrimmedPass = std::getenv(kUntrimmedPass) != nullptr;
    RegisterCases(untrimmedPass);
    return bench_Main(argc, argv, [untrimmedPass](const TimeKeepingReporter& reporter) {
        const Times times = RoundTimes(reporter.times);
        if (untrimmedPass) {
            for (const auto& [name, time] : times) std::printf("%s%s %.6f\n", kTimeTag, name.c_str(), time);
            return;
        }
        Summarise(times, RunUntrimmedPass());
    });
}
