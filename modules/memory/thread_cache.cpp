/*
 * Creates, counts and retires the per-thread caches. CreateThreadCache links a new cache into one
 * global list and arms a thread-exit object; at thread exit that object switches the thread to the
 * bypass cache, gives its blocks back and folds its counters into the shared ones. The statistics
 * are those shared counters plus a walk over the listed caches. The registry lock guards the list
 * links, and is held for each such walk.
 */
#include "modules/memory/thread_cache.h"

#if !QVMEM_PASSTHROUGH

#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>

#include "modules/memory/pool.h"
#include "modules/memory/small_heap.h"

namespace qvmem {

// Null until the thread's first heap call needs a cache, and the bypass cache once its exit
// destructor has run.
constinit thread_local ThreadCache* tCurrentCache QVMEM_FAST_TLS = nullptr;

namespace {

// Its class lists stay empty with a limit of 0, so the inline heap paths fall through to the slow
// ones, which test the flag and leave this object unwritten. That is what lets threads share it.
constinit ThreadCache gBypass{true};

// Every live thread cache, for the statistics. Trivially destructible like
// all module state, so it works through the exit-time destructors.
constinit std::mutex gRegistryLock;
constinit ThreadCache* gThreads = nullptr;
static_assert(std::is_trivially_destructible_v<std::mutex>);

// Counts of bypass calls and of threads that have ended.
constinit std::atomic<std::uint64_t> gSharedAllocCalls{0};
constinit std::atomic<std::uint64_t> gSharedFreeCalls{0};
constinit std::atomic<std::uint64_t> gSharedBytes{0};
constinit std::atomic<std::uint64_t> gPeakBytes{0};

// Sum of every thread's bytes in use; the registry lock is held.
std::uint64_t TotalBytesLocked() {
    // Unsigned wraparound is relied on here: if one thread allocates 100 bytes and another frees
    // them, the second holds 2^64 - 100 and the sum still comes to 0.
    std::uint64_t total = gSharedBytes.load(std::memory_order_relaxed);
    for (const ThreadCache* cache = gThreads; cache; cache = cache->next) total += cache->bytesInUse.Get();
    return total;
}

void RaisePeak(std::uint64_t bytes) {
    std::uint64_t peak = gPeakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this value is stored or a higher one
    // is found.
    while (bytes > peak && !gPeakBytes.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
    }
}

// Gives a thread's cached blocks back and folds its counts into the shared
// ones when the thread ends.
void RetireCache(ThreadCache* cache) {
    for (std::uint32_t c = 0; c < kClassCount; ++c) {
        ReturnClassList(c, cache->classes[c].head, cache->classes[c].count);
    }
    for (std::uint32_t i = 0; i < kPoolCacheSlots; ++i) {
        PoolCache& slot = cache->pools[i];
        const std::uint32_t count = slot.count.load(std::memory_order_relaxed);
        if (count == 0) continue;
        // The cache is still listed at this point; without the zero, CachedPoolElements would go
        // on counting elements already handed back.
        slot.count.store(0, std::memory_order_relaxed);
        ReturnPoolCache(i, slot.generation.load(std::memory_order_relaxed), slot.head, count);
    }
    // Unlinking and folding share one hold of the lock, so a walk finds this thread's figures
    // either in the list or in the shared counters, not in both or neither.
    std::lock_guard<std::mutex> hold(gRegistryLock);
    if (cache->prev) cache->prev->next = cache->next; else gThreads = cache->next;
    if (cache->next) cache->next->prev = cache->prev;
    gSharedAllocCalls.fetch_add(cache->allocCalls.Get(), std::memory_order_relaxed);
    gSharedFreeCalls.fetch_add(cache->freeCalls.Get(), std::memory_order_relaxed);
    gSharedBytes.fetch_add(cache->bytesInUse.Get(), std::memory_order_relaxed);
}

struct CacheReaper {
    bool armed = false;
    ~CacheReaper() {
        ThreadCache* cache = tCurrentCache;
        if (!cache || cache->bypass) return;
        // Whatever this thread frees from now on goes to the shared lists.
        tCurrentCache = &gBypass;
        RetireCache(cache);
        cache->~ThreadCache();
        std::free(cache);
    }
};

thread_local CacheReaper tReaper;

}  // namespace

ThreadCache* CreateThreadCache() {
    // Taken from malloc because the module's own heap would call back into this function while
    // tCurrentCache is still null.
    void* memory = std::malloc(sizeof(ThreadCache));
    if (!memory) return &gBypass;  // try again next time
    auto* cache = new (memory) ThreadCache();
    {
        std::lock_guard<std::mutex> hold(gRegistryLock);
        cache->next = gThreads;
        if (gThreads) gThreads->prev = cache;
        gThreads = cache;
    }
    tReaper.armed = true;  // first touch registers this thread's exit destructor
    tCurrentCache = cache;
    return cache;
}

void AddSharedCounts(std::uint64_t allocCalls, std::uint64_t freeCalls, std::int64_t bytes) {
    gSharedAllocCalls.fetch_add(allocCalls, std::memory_order_relaxed);
    gSharedFreeCalls.fetch_add(freeCalls, std::memory_order_relaxed);
    gSharedBytes.fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed);
    // Only growth can set a new peak. The lock is taken here, so callers must not hold it already.
    if (bytes > 0) {
        std::lock_guard<std::mutex> hold(gRegistryLock);
        RaisePeak(TotalBytesLocked());
    }
}

void SamplePeak(ThreadCache* cache) {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    RaisePeak(TotalBytesLocked());
    // With 300 KiB in use the mark moves to 556 KiB, which keeps this lock off the allocation path
    // until usage passes that, unless CountFree lowers the mark first.
    cache->peakSampleMark = static_cast<std::int64_t>(cache->bytesInUse.Get()) + kPeakSampleStep;
}

void* SamplePeakThen(ThreadCache* cache, void* block) {
    SamplePeak(cache);
    return block;
}

void SumCounts(QVMemoryStats* out) {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    out->allocCalls = gSharedAllocCalls.load(std::memory_order_relaxed);
    out->freeCalls = gSharedFreeCalls.load(std::memory_order_relaxed);
    for (const ThreadCache* cache = gThreads; cache; cache = cache->next) {
        out->allocCalls += cache->allocCalls.Get();
        out->freeCalls += cache->freeCalls.Get();
    }
    out->blocksInUse = out->allocCalls - out->freeCalls;
    out->bytesInUse = TotalBytesLocked();
    // Peaks are only sampled, so the recorded one may lag; raising it first keeps the reported
    // peak from falling below bytesInUse.
    RaisePeak(out->bytesInUse);
    out->peakBytesInUse = gPeakBytes.load(std::memory_order_relaxed);
}

void ResetPeakToCurrent() {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    gPeakBytes.store(TotalBytesLocked(), std::memory_order_relaxed);
}

std::uint32_t CachedPoolElements(std::uint32_t index, std::uint64_t generation) {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    std::uint32_t total = 0;
    for (const ThreadCache* cache = gThreads; cache; cache = cache->next) {
        const PoolCache& slot = cache->pools[index];
        if (slot.generation.load(std::memory_order_relaxed) == generation) {
            total += slot.count.load(std::memory_order_relaxed);
        }
    }
    return total;
}

}  // namespace qvmem

#endif
