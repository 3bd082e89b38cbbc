// Per-thread caches of free blocks and pool elements, and the counters behind
// the allocation statistics. A thread takes from and gives to its own cache
// without any lock or atomic read-modify-write; whole batches move between the
// cache and the shared lists under their locks.
#pragma once

#include "modules/memory/config.h"

#if !QVMEM_PASSTHROUGH

#include <atomic>
#include <cstdint>

#include "modules/memory/size_classes.h"
#include "qv_memory.h"

namespace qvmem {

struct FreeNode {
    FreeNode* next;
};

// A count written only by its owning thread and read by any: plain loads and
// stores, no locked instruction on the fast path.
class OwnedCounter {
public:
    void Add(std::uint64_t n) { AddAndGet(n); }
    void Sub(std::uint64_t n) { SubAndGet(n); }
    // The new value, without reading it back.
    std::uint64_t AddAndGet(std::uint64_t n) {
        const std::uint64_t now = value_.load(std::memory_order_relaxed) + n;
        value_.store(now, std::memory_order_relaxed);
        return now;
    }
    std::uint64_t SubAndGet(std::uint64_t n) {
        const std::uint64_t now = value_.load(std::memory_order_relaxed) - n;
        value_.store(now, std::memory_order_relaxed);
        return now;
    }
    std::uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

struct ClassCache {
    FreeNode* head = nullptr;
    std::uint32_t count = 0;
    std::uint32_t max = 0;  // 0 in the bypass cache, so every call takes the slow path
};

// Cached elements of one pool. The generation names the pool the elements
// belong to: a slot whose generation differs from its pool's is stale (its
// pool was released, perhaps its slot reused) and is dropped, never read.
struct PoolCache {
    FreeNode* head = nullptr;
    // Written by the owning thread only; read by others for in-use counts.
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint64_t> generation{0};
    std::uint32_t max = 0;  // grows like a class cache's limit
};

// Pools beyond this many live at once work without thread caches.
inline constexpr std::uint32_t kPoolCacheSlots = 256;

// Peak usage is sampled each time a thread's own usage grows by this much.
inline constexpr std::int64_t kPeakSampleStep = 256 * 1024;

struct ThreadCache {
    constexpr ThreadCache() = default;
    constexpr explicit ThreadCache(bool isBypass) : bypass(isBypass) {}

    ClassCache classes[kClassCount];
    PoolCache pools[kPoolCacheSlots];
    // Net figures of this thread: a block freed here that another thread
    // allocated drives them down, so only their sum over threads means much.
    OwnedCounter allocCalls;
    OwnedCounter freeCalls;
    OwnedCounter bytesInUse;  // blocks in use are the calls' difference
    std::int64_t peakSampleMark = kPeakSampleStep;
    // The shared stand-in for threads without a cache of their own (a thread
    // that has run its exit destructors, or whose cache could not be made):
    // every operation through it goes to the shared lists under their locks.
    bool bypass = false;
    ThreadCache* prev = nullptr;
    ThreadCache* next = nullptr;
};

// The initial-exec model makes this one word a plain %fs-relative load, with
// no call into the dynamic loader on every allocation. It takes 8 bytes of
// the static TLS room the loader keeps for modules opened at run time; the
// engine opens this module first, during static initialisation.
#define QVMEM_FAST_TLS __attribute__((tls_model("initial-exec")))
extern constinit thread_local ThreadCache* tCurrentCache QVMEM_FAST_TLS;

ThreadCache* CreateThreadCache();

inline ThreadCache* CurrentCache() {
    ThreadCache* cache = tCurrentCache;
    return cache ? cache : CreateThreadCache();
}

// Counters of threads without a cache of their own and of threads gone.
void AddSharedCounts(std::uint64_t allocCalls, std::uint64_t freeCalls, std::int64_t bytes);

// Records the current total as peak when it is higher; moves the thread's mark.
void SamplePeak(ThreadCache* cache);

// Returns true when the thread's usage has passed its mark and the peak must
// be sampled; the caller does that after its own work, so that the fast path
// makes no call of its own.
inline bool CountAlloc(ThreadCache* cache, std::uint64_t bytes) {
    cache->allocCalls.Add(1);
    return static_cast<std::int64_t>(cache->bytesInUse.AddAndGet(bytes)) > cache->peakSampleMark;
}

// SamplePeak, then hands `block` back: a tail call for the fast paths.
void* SamplePeakThen(ThreadCache* cache, void* block);

inline void CountFree(ThreadCache* cache, std::uint64_t bytes) {
    cache->freeCalls.Add(1);
    const auto now = static_cast<std::int64_t>(cache->bytesInUse.SubAndGet(bytes));
    // After a fall of more than one step, the next rise is sampled again.
    if (now + 2 * kPeakSampleStep < cache->peakSampleMark) cache->peakSampleMark = now + kPeakSampleStep;
}

void SumCounts(QVMemoryStats* out);
void ResetPeakToCurrent();

// Cached elements of pool slot `index` of every thread, for its in-use count.
std::uint32_t CachedPoolElements(std::uint32_t index, std::uint64_t generation);

}  // namespace qvmem

#endif
