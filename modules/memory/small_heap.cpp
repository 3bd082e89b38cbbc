#include "modules/memory/small_heap.h"

#include <atomic>

#if !QVMEM_PASSTHROUGH

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace qvmem {
namespace {

// The shared free blocks of one class, and the unused tail of its newest span.
struct alignas(64) CentralList {
    std::mutex lock;
    FreeNode* head = nullptr;
    char* spanNext = nullptr;
    char* spanEnd = nullptr;
};

// Trivially destructible, so blocks can still be freed while the process
// runs its exit-time destructors, whatever their order.
constinit CentralList gCentral[kClassCount];
static_assert(std::is_trivially_destructible_v<CentralList>);

constinit std::atomic<std::uint64_t> gReserved{0};

std::size_t SpanBytes(std::uint32_t sizeClass) {
    return std::max<std::size_t>(64 * 1024, std::size_t{ClassBytes(sizeClass)} * 8);
}

// Takes up to `want` blocks from the shared list, carving new ones when it
// runs dry; returns them chained, and how many in `got`.
FreeNode* TakeShared(std::uint32_t sizeClass, std::uint32_t want, std::uint32_t* got) {
    CentralList& central = gCentral[sizeClass];
    const std::size_t bytes = ClassBytes(sizeClass);
    FreeNode* chain = nullptr;
    std::uint32_t n = 0;
    std::lock_guard<std::mutex> hold(central.lock);
    while (n < want && central.head) {
        FreeNode* node = central.head;
        central.head = node->next;
        node->next = chain;
        chain = node;
        ++n;
    }
    while (n < want) {
        if (central.spanNext == central.spanEnd) {
            if (n > 0) break;  // enough to go on with; a span only when nothing is left
            const std::size_t span = SpanBytes(sizeClass);
            auto* memory = static_cast<char*>(std::malloc(span));
            if (!memory) break;
            AddReserved(static_cast<std::int64_t>(span));
            central.spanNext = memory;
            central.spanEnd = memory + span / bytes * bytes;
        }
        auto* node = reinterpret_cast<FreeNode*>(central.spanNext);
        central.spanNext += bytes;
        node->next = chain;
        chain = node;
        ++n;
    }
    *got = n;
    return chain;
}

void GiveShared(std::uint32_t sizeClass, FreeNode* head, FreeNode* tail) {
    CentralList& central = gCentral[sizeClass];
    std::lock_guard<std::mutex> hold(central.lock);
    tail->next = central.head;
    central.head = head;
}

// How many blocks of a class a thread keeps: about 64 KiB worth at first.
// Each time the cache overflows the limit doubles, up to about 1 MiB worth,
// so a thread that holds many blocks at once stops trading them one batch at
// a time through the shared list.
std::uint32_t StartLimit(std::uint32_t sizeClass) {
    return std::clamp<std::uint32_t>(64 * 1024 / ClassBytes(sizeClass), 8, 256);
}

std::uint32_t HardLimit(std::uint32_t sizeClass) {
    return std::clamp<std::uint32_t>(1024 * 1024 / ClassBytes(sizeClass), 16, 1024);
}

}  // namespace

void AddReserved(std::int64_t bytes) {
    gReserved.fetch_add(static_cast<std::uint64_t>(bytes), std::memory_order_relaxed);
}

std::uint64_t ReservedBytes() { return gReserved.load(std::memory_order_relaxed); }

void* RefillAndTake(ThreadCache* cache, std::uint32_t sizeClass, std::size_t size) {
    ClassCache& list = cache->classes[sizeClass];
    if (cache->bypass) {
        std::uint32_t got = 0;
        FreeNode* node = TakeShared(sizeClass, 1, &got);
        if (!node) return nullptr;
        AddSharedCounts(1, 0, static_cast<std::int64_t>(size));
        return MarkLive(node, size, sizeClass);
    }
    if (list.max == 0) list.max = StartLimit(sizeClass);
    std::uint32_t got = 0;
    FreeNode* chain = TakeShared(sizeClass, std::max<std::uint32_t>(1, list.max / 2), &got);
    if (!chain) return nullptr;
    list.head = chain->next;
    list.count = got - 1;
    void* block = MarkLive(chain, size, sizeClass);
    if (CountAlloc(cache, size)) SamplePeak(cache);
    return block;
}

void FlushAndGive(ThreadCache* cache, std::uint32_t sizeClass, FreeNode* node, std::uint64_t requested) {
    if (cache->bypass) {
        node->next = nullptr;
        GiveShared(sizeClass, node, node);
        AddSharedCounts(0, 1, -static_cast<std::int64_t>(requested));
        return;
    }
    ClassCache& list = cache->classes[sizeClass];
    if (list.max == 0) list.max = StartLimit(sizeClass);
    if (list.count >= list.max && list.max < HardLimit(sizeClass)) {
        list.max = std::min(list.max * 2, HardLimit(sizeClass));
    }
    if (list.count >= list.max) {
        // Keep the newest half (they are warm in the cache) and hand on the rest.
        const std::uint32_t keep = list.max / 2;
        FreeNode* lastKept = list.head;
        for (std::uint32_t i = 1; i < keep; ++i) lastKept = lastKept->next;
        FreeNode* rest = lastKept->next;
        FreeNode* tail = rest;
        while (tail->next) tail = tail->next;
        lastKept->next = nullptr;
        GiveShared(sizeClass, rest, tail);
        list.count = keep;
    }
    node->next = list.head;
    list.head = node;
    ++list.count;
    CountFree(cache, requested);
}

void ReturnClassList(std::uint32_t sizeClass, FreeNode* head, std::uint32_t count) {
    if (!head || count == 0) return;
    FreeNode* tail = head;
    while (tail->next) tail = tail->next;
    GiveShared(sizeClass, head, tail);
}

void* LargeAlloc(std::size_t size) {
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    void* raw = std::malloc(size + kHeaderSize);
    if (!raw) return nullptr;
    AddReserved(static_cast<std::int64_t>(size + kHeaderSize));
    ThreadCache* cache = CurrentCache();
    if (cache->bypass) {
        AddSharedCounts(1, 0, static_cast<std::int64_t>(size));
    } else if (CountAlloc(cache, size)) {
        SamplePeak(cache);
    }
    return MarkLive(raw, size, kLargeClass);
}

void LargeFree(BlockHeader* header) {
    const std::uint64_t requested = header->requested;
    header->tag = kFreedTag;
    ThreadCache* cache = CurrentCache();
    if (cache->bypass) {
        AddSharedCounts(0, 1, -static_cast<std::int64_t>(requested));
    } else {
        CountFree(cache, requested);
    }
    AddReserved(-static_cast<std::int64_t>(requested + kHeaderSize));
    std::free(header);
}

void BadFree(const void* block, std::uint32_t tag) {
    std::fprintf(stderr, "QVMemory: %s of block %p; aborting\n",
                 tag == kFreedTag ? "second release" : "release of a foreign or damaged block", block);
    std::abort();
}

void* AllocWithoutCache(std::size_t size) { return HeapAllocWith(CreateThreadCache(), size); }

void FreeWithoutCache(void* block) { HeapFreeWith(CreateThreadCache(), block); }

void* HeapAlloc(std::size_t size) { return HeapAllocInline(size); }

void HeapFree(void* block) { HeapFreeInline(block); }

std::size_t HeapBlockSize(const void* block) {
    if (!block) return 0;
    const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
    if ((header->tag & kTagMask) != kLiveTag) BadFree(block, header->tag);
    return header->requested;
}

void* HeapRealloc(void* block, std::size_t size) {
    if (!block) return HeapAllocInline(size);
    if (size == 0) {
        HeapFreeInline(block);
        return nullptr;
    }
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if ((header->tag & kTagMask) != kLiveTag) BadFree(block, header->tag);
    const std::uint32_t sizeClass = header->tag & ~kTagMask;
    const std::uint64_t old = header->requested;
    // Stay in place while the block's class still fits and is not oversized.
    if (sizeClass != kLargeClass && size <= kMaxSmallRequest && ClassOf(size + kHeaderSize) == sizeClass) {
        ThreadCache* cache = CurrentCache();
        if (cache->bypass) {
            AddSharedCounts(0, 0, static_cast<std::int64_t>(size) - static_cast<std::int64_t>(old));
        } else {
            cache->bytesInUse.Add(size - old);  // wraps correctly when shrinking
        }
        header->requested = size;
        return block;
    }
    void* moved = HeapAllocInline(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min<std::uint64_t>(old, size));
    HeapFreeInline(block);
    return moved;
}

void HeapStats(QVMemoryStats* out) {
    *out = QVMemoryStats{};
    SumCounts(out);
    out->bytesReserved = ReservedBytes();
}

void HeapResetPeak() { ResetPeakToCurrent(); }

}  // namespace qvmem

#endif
