// A memory module over malloc that refuses the allocations and pool takes
// its plan names, so tests can run the engine out of memory exactly where
// they mean to.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "fault_plan.h"
#include "qv_memory.h"

namespace {

// Builds a heap that fails on request, by checking each allocation and pool take against one
// shared plan. Tests reach that plan through GetFaultPlan, and the engine gets its heap through
// GetIQVMemory. A request that matches the plan spends one of its counts and returns null; others
// go on to malloc or to a pool's free list. The plan's fields are separate atomics, so several of
// them are not changed as one step.
constinit FaultPlan g_plan{};

// Blocks carry their size in front, so Realloc and GetBlockSize know it.
constexpr std::size_t kHeader = 16;

// Takes one from the count and tells whether there was one to take. A failed exchange reloads
// left, so the loop tests the fresh value and threads racing for the last unit cannot push the
// count below zero.
bool UseUp(std::atomic<int>& count) {
    int left = count.load();
    while (left > 0) {
        if (count.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

void* RawAlloc(std::size_t size) {
    auto* const block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return block + kHeader;
}

std::size_t SizeOf(const void* block) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - kHeader, sizeof(size));
    return size;
}

void RawFree(void* block) {
    if (block) std::free(static_cast<unsigned char*>(block) - kHeader);
}

class FaultPool final : public IQVMemoryPool {
public:
    FaultPool(std::uint32_t size, std::uint32_t perBlock, bool released)
        : size_(size), perBlock_(perBlock), released_(released) {}

    const char* GetClassName() const override { return "FaultPool"; }
    void* Take() override {
        // UseUp comes last because it spends a count, which a take from another pool must not do.
        // The test precedes the free list, so recycled elements are refused too.
        if (g_plan.takeSize.load() == size_ &&
            (g_plan.takePerBlock.load() == 0 || g_plan.takePerBlock.load() == perBlock_) &&
            UseUp(g_plan.takeFailures)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            void* const element = free_.back();
            free_.pop_back();
            return element;
        }
        // aligned_alloc wants a multiple of the alignment, so sizes round up: 20 becomes 35 / 16 *
        // 16 = 32.
        void* const element = std::aligned_alloc(16, (size_ + 15) / 16 * 16);
        if (element) all_.push_back(element);
        return element;
    }
    void Give(void* element) override {
        if (!element) return;
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(element);
    }
    // Frees every element the pool ever made, including those still handed out, then the pool
    // itself. Chunk pools are built with released false and ignore the call.
    void Release() override {
        if (!released_) return;
        for (void* element : all_) std::free(element);
        delete this;
    }
    std::uint32_t GetElementSize() const override { return size_; }
    std::uint32_t GetInUseCount() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::uint32_t>(all_.size() - free_.size());
    }
    std::uint32_t GetTotalCount() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<std::uint32_t>(all_.size());
    }

private:
    ~FaultPool() = default;

    const std::uint32_t size_;
    const std::uint32_t perBlock_;
    const bool released_;
    mutable std::mutex mutex_;
    std::vector<void*> free_;
    std::vector<void*> all_;
};

class FaultMemory final : public IQVMemory {
public:
    const char* GetClassName() const override { return "FaultMemory"; }
    void* Alloc(std::size_t size) override {
        // Failures are touched only once the skips are spent: with one skip and one failure, the
        // first matching request succeeds, the second fails and the third succeeds.
        if (g_plan.allocSize.load() == size && size != 0 && !UseUp(g_plan.allocSkips) && UseUp(g_plan.allocFailures)) {
            return nullptr;
        }
        return RawAlloc(size);
    }
    void Free(void* block) override { RawFree(block); }
    void* Realloc(void* block, std::size_t size) override {
        if (!block) return Alloc(size);
        if (size == 0) {
            RawFree(block);
            return nullptr;
        }
        void* const grown = Alloc(size);
        // The old block is still whole here, so a refused Realloc loses nothing.
        if (!grown) return nullptr;
        const std::size_t old = SizeOf(block);
        std::memcpy(grown, block, old < size ? old : size);
        RawFree(block);
        return grown;
    }
    std::size_t GetBlockSize(const void* block) override { return block ? SizeOf(block) : 0; }
    void GetStats(QVMemoryStats* out) override { *out = QVMemoryStats{}; }
    void ResetPeak() override {}
    IQVMemoryPool* GetChunkAllocator(std::uint32_t sizeClass) override {
        if (sizeClass >= kQVChunkClassCount) return nullptr;
        // The module's own: never released.
        static FaultPool* chunks[kQVChunkClassCount] = {};
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        // Each class doubles the element size: class 0 gives 4096 bytes, class 2 gives 16384.
        if (!chunks[sizeClass]) chunks[sizeClass] = new FaultPool(4096u << sizeClass, 1, false);
        return chunks[sizeClass];
    }
    std::uint32_t GetChunkClassCount() const override { return kQVChunkClassCount; }
    IQVMemoryPool* CreatePool(std::uint32_t elementSize, std::uint32_t perBlock, std::uint32_t /*flags*/) override {
        if (elementSize == 0 || perBlock == 0) return nullptr;
        return new FaultPool(elementSize, perBlock, true);
    }
};

constinit FaultMemory g_memory;

}  // namespace

extern "C" __attribute__((visibility("default"))) IQVMemory* GetIQVMemory() { return &g_memory; }

extern "C" __attribute__((visibility("default"))) FaultPlan* GetFaultPlan() { return &g_plan; }
