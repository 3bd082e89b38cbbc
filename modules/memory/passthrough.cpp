// The sanitizer build of the module: every block and element is its own
// malloc block, so AddressSanitizer checks each one. Same interface and
// statistics as the caching allocator.
#include "modules/memory/pool.h"
#include "modules/memory/small_heap.h"

#if QVMEM_PASSTHROUGH

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

namespace qvmem {
namespace {

constinit std::atomic<std::uint64_t> gAllocCalls{0};
constinit std::atomic<std::uint64_t> gFreeCalls{0};
constinit std::atomic<std::uint64_t> gBytes{0};
constinit std::atomic<std::uint64_t> gBlocks{0};
constinit std::atomic<std::uint64_t> gPeak{0};
constinit std::atomic<std::uint64_t> gReserved{0};
constinit std::atomic<std::uint32_t> gLivePools{0};

std::size_t SizeOf(const void* block) { return __sanitizer_get_allocated_size(block); }

// Lifts the peak to bytes unless it is already as high. A failed exchange reloads peak, so the
// loop ends as soon as another thread has stored a value at least as large.
void RaisePeak(std::uint64_t bytes) {
    std::uint64_t peak = gPeak.load(std::memory_order_relaxed);
    while (bytes > peak && !gPeak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
    }
}

void CountAlloc(std::uint64_t bytes) {
    gAllocCalls.fetch_add(1, std::memory_order_relaxed);
    gBlocks.fetch_add(1, std::memory_order_relaxed);
    AddReserved(static_cast<std::int64_t>(bytes));
    // fetch_add returns the old total, so bytes is added again to get the total this call reached:
    // 100 in use plus a block of 40 offers 140 as the peak.
    RaisePeak(gBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes);
}

// The caller reads the block's size before freeing it, since the size cannot be asked for
// afterwards.
void CountFree(std::uint64_t bytes) {
    gFreeCalls.fetch_add(1, std::memory_order_relaxed);
    gBlocks.fetch_sub(1, std::memory_order_relaxed);
    gBytes.fetch_sub(bytes, std::memory_order_relaxed);
    AddReserved(-static_cast<std::int64_t>(bytes));
}

// Each element carries its links to the pool's list of live elements, so
// releasing the pool frees every element, as the caching pools do.
struct Tracked {
    Tracked* prev;
    Tracked* next;
};
// The links fill exactly one alignment step, so the element behind them is aligned as well as the
// malloc block itself.
static_assert(sizeof(Tracked) == kAlignment);

class PassPool final : public IQVMemoryPool {
public:
    constexpr PassPool(std::uint32_t elementSize, bool moduleOwned) : elementSize_(elementSize), moduleOwned_(moduleOwned) {}

    const char* GetClassName() const override { return moduleOwned_ ? "QVChunkAllocator" : "QVMemoryPool"; }

    // Puts the links in front of the element and returns the address just past them. A 24-byte
    // element takes 16 + 24 = 40 bytes, which count as reserved but not in the heap's call and
    // block counts.
    void* Take() override {
        auto* tracked = static_cast<Tracked*>(std::malloc(sizeof(Tracked) + elementSize_));
        if (!tracked) return nullptr;
        AddReserved(sizeof(Tracked) + elementSize_);
        std::lock_guard<std::mutex> hold(lock_);
        tracked->prev = nullptr;
        tracked->next = live_;
        if (live_) live_->prev = tracked;
        live_ = tracked;
        ++count_;
        return tracked + 1;
    }

    void Give(void* element) override {
        if (!element) return;
        // Steps back over the links to the address malloc returned.
        Tracked* tracked = static_cast<Tracked*>(element) - 1;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // An element without a predecessor is the list's head, so live_ itself has to move on.
            if (tracked->prev) tracked->prev->next = tracked->next; else live_ = tracked->next;
            if (tracked->next) tracked->next->prev = tracked->prev;
            --count_;
        }
        AddReserved(-static_cast<std::int64_t>(sizeof(Tracked) + elementSize_));
        std::free(tracked);
    }

    // The chunk pools are static objects, not malloc blocks, so releasing them does nothing. For
    // other pools the list is walked without the lock and the pool itself is freed, so no other
    // thread may still be using it.
    void Release() override {
        if (moduleOwned_) return;
        for (Tracked* tracked = live_; tracked;) {
            // Read before the free, which takes the link away with the element.
            Tracked* next = tracked->next;
            AddReserved(-static_cast<std::int64_t>(sizeof(Tracked) + elementSize_));
            std::free(tracked);
            tracked = next;
        }
        gLivePools.fetch_sub(1, std::memory_order_relaxed);
        // The pool was built by placement new in a malloc block, so it is destroyed by hand and
        // then freed.
        this->~PassPool();
        std::free(this);
    }

    std::uint32_t GetElementSize() const override { return elementSize_; }

    std::uint32_t GetInUseCount() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return count_;
    }

    // No spare elements are kept here, so the total equals the number in use.
    std::uint32_t GetTotalCount() const override { return GetInUseCount(); }

private:
    const std::uint32_t elementSize_;
    const bool moduleOwned_;
    mutable std::mutex lock_;
    Tracked* live_ = nullptr;
    std::uint32_t count_ = 0;
};
// With no destructor to run at exit, the static chunk pools stay usable by code that runs late in
// the shutdown.
static_assert(std::is_trivially_destructible_v<PassPool>);

constinit PassPool gChunkPools[kQVChunkClassCount] = {
    {QVChunkClassSize(0), true}, {QVChunkClassSize(1), true}, {QVChunkClassSize(2), true},
    {QVChunkClassSize(3), true}, {QVChunkClassSize(4), true},
};

}  // namespace

void AddReserved(std::int64_t bytes) {
    // A negative amount wraps to a huge unsigned value, and adding it wraps back: 100 plus -40
    // leaves 60.
    gReserved.fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed);
}

std::uint64_t ReservedBytes() { return gReserved.load(std::memory_order_relaxed); }

void* HeapAlloc(std::size_t size) {
    void* block = std::malloc(size);
    // malloc may answer a size of 0 with null, so one byte is asked for to give the caller a real
    // block.
    if (!block && size == 0) block = std::malloc(1);
    if (!block) return nullptr;
    CountAlloc(SizeOf(block));
    return block;
}

void HeapFree(void* block) {
    if (!block) return;
    CountFree(SizeOf(block));
    std::free(block);
}

void* HeapRealloc(void* block, std::size_t size) {
    if (!block) return HeapAlloc(size);
    if (size == 0) {
        HeapFree(block);
        return nullptr;
    }
    // Taken first, because realloc may free the old block.
    const std::size_t old = SizeOf(block);
    void* moved = std::realloc(block, size);
    // A failed realloc leaves the old block valid and still counted.
    if (!moved) return nullptr;
    // The old size goes out before the new one comes in, so growing 100 bytes to 150 does not
    // record a peak of 250.
    CountFree(old);
    CountAlloc(SizeOf(moved));
    if (moved == block) {
        // Resized in place: not a new block for the call counts.
        gAllocCalls.fetch_sub(1, std::memory_order_relaxed);
        gFreeCalls.fetch_sub(1, std::memory_order_relaxed);
    }
    return moved;
}

std::size_t HeapBlockSize(const void* block) { return block ? SizeOf(block) : 0; }

void HeapStats(QVMemoryStats* out) {
    *out = QVMemoryStats{};
    out->allocCalls = gAllocCalls.load(std::memory_order_relaxed);
    out->freeCalls = gFreeCalls.load(std::memory_order_relaxed);
    out->bytesInUse = gBytes.load(std::memory_order_relaxed);
    out->blocksInUse = gBlocks.load(std::memory_order_relaxed);
    // Another thread may have added its bytes but not yet raised the peak; this keeps the reported
    // peak from falling below the reported bytes in use.
    RaisePeak(out->bytesInUse);
    out->peakBytesInUse = gPeak.load(std::memory_order_relaxed);
    out->bytesReserved = ReservedBytes();
}

void HeapResetPeak() { gPeak.store(gBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

IQVMemoryPool* CreateModulePool(std::uint32_t elementSize, std::uint32_t perBlock) {
    if (elementSize == 0 || perBlock == 0 || elementSize > kMaxPoolBlockBytes) return nullptr;
    // perBlock serves only this check, as elements are allocated singly. The 16 stands for the
    // block header of the caching pools, so both builds refuse the same requests.
    if (16 + std::uint64_t{PoolStride(elementSize)} * perBlock > kMaxPoolBlockBytes) return nullptr;
    void* memory = std::malloc(sizeof(PassPool));
    if (!memory) return nullptr;
    gLivePools.fetch_add(1, std::memory_order_relaxed);
    return new (memory) PassPool(elementSize, false);
}

IQVMemoryPool* ChunkAllocator(std::uint32_t sizeClass) {
    return sizeClass < kQVChunkClassCount ? &gChunkPools[sizeClass] : nullptr;
}

std::uint32_t LivePoolCount() { return gLivePools.load(std::memory_order_relaxed); }

}  // namespace qvmem

#endif
