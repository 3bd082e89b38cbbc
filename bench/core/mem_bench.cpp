// The engine heap through our memory module against the runtime heap (glibc
// malloc): single blocks and batches, one thread and four, 16 B to 4 KiB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "core/memory/mem.h"

namespace {

constexpr int kBatch = 64;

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

void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(16, 4096)->Threads(1)->Threads(4)->UseRealTime();
}

BENCHMARK(SingleBlock<MallocHeap>)->Name("Single/malloc")->Apply(Sizes);
BENCHMARK(SingleBlock<EngineHeap>)->Name("Single/mem_Alloc")->Apply(Sizes);
BENCHMARK(SingleBlock<PoolHeap>)->Name("Single/pool")->Apply(Sizes);
BENCHMARK(Batch<MallocHeap>)->Name("Batch64/malloc")->Apply(Sizes);
BENCHMARK(Batch<EngineHeap>)->Name("Batch64/mem_Alloc")->Apply(Sizes);
BENCHMARK(Batch<PoolHeap>)->Name("Batch64/pool")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
