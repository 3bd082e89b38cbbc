// A memory module over malloc that counts every call the engine makes.
#include <cstdlib>

#include "counting_fixture.h"
#include "qv_memory.h"

namespace {

// Constant-initialised, so the counts start at zero without a constructor running at load.
constinit HeapFixtureCounts gCounts{};

// True when a failure was asked for, using it up.
bool TakeFailure(std::atomic<int>* failures) {
    // A failed exchange reloads left, so two threads racing for the last failure cannot both have
    // it: with 1 left, one swaps in 0 and returns true, the other reads 0 and leaves the loop. The
    // count therefore never drops below zero here.
    int left = failures->load();
    while (left > 0) {
        if (failures->compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

// One static instance answers both CreatePool and GetChunkAllocator, so Release must leave it
// usable; elements come straight from malloc and go back through free.
class CountingPool final : public IQVMemoryPool {
public:
    constexpr explicit CountingPool(std::uint32_t size) : size_(size) {}
    const char* GetClassName() const override { return "CountingPool"; }
    void* Take() override { return TakeFailure(&gCounts.failTakes) ? nullptr : std::malloc(size_); }
    void Give(void* element) override { std::free(element); }
    void Release() override {}
    std::uint32_t GetElementSize() const override { return size_; }
    std::uint32_t GetInUseCount() const override { return 0; }
    std::uint32_t GetTotalCount() const override { return 0; }

private:
    std::uint32_t size_;
};

// Elements are 64 bytes whatever size CreatePool was asked for, so a caller may write no more than
// that.
constinit CountingPool gPool{64};

class CountingMemory final : public IQVMemory {
public:
    const char* GetClassName() const override { return "CountingMemory"; }
    void* Alloc(std::size_t size) override {
        ++gCounts.allocCalls;
        gCounts.lastAllocSize = size;
        // Counted and recorded first, so a call made to fail still shows in the counts.
        if (TakeFailure(&gCounts.failAllocs)) return nullptr;
        // A request for 0 bytes takes 1, while lastAllocSize keeps the 0.
        return std::malloc(size ? size : 1);
    }
    void Free(void* block) override {
        ++gCounts.freeCalls;
        // A null block counts in both freeCalls and freeNullCalls.
        if (!block) ++gCounts.freeNullCalls;
        gCounts.lastFreed = block;
        std::free(block);
    }
    void* Realloc(void* block, std::size_t size) override { return std::realloc(block, size); }
    std::size_t GetBlockSize(const void*) override { return 0; }
    void GetStats(QVMemoryStats* out) override { *out = QVMemoryStats{}; }
    void ResetPeak() override {}
    IQVMemoryPool* GetChunkAllocator(std::uint32_t sizeClass) override {
        ++gCounts.chunkAllocatorCalls;
        gCounts.lastChunkClass = sizeClass;
        return &gPool;
    }
    std::uint32_t GetChunkClassCount() const override { return kQVChunkClassCount; }
    IQVMemoryPool* CreatePool(std::uint32_t elementSize, std::uint32_t perBlock, std::uint32_t flags) override {
        ++gCounts.createPoolCalls;
        gCounts.lastPoolElementSize = elementSize;
        gCounts.lastPoolPerBlock = perBlock;
        gCounts.lastPoolFlags = flags;
        return &gPool;
    }
};

constinit CountingMemory gMemory;

}  // namespace

extern "C" __attribute__((visibility("default"))) IQVMemory* GetIQVMemory() {
    ++gCounts.getInterfaceCalls;
    return &gMemory;
}

extern "C" __attribute__((visibility("default"))) HeapFixtureCounts* GetHeapFixtureCounts() { return &gCounts; }
