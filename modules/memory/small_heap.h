// The module's general heap: blocks up to 16 KiB come from size classes with
// per-thread caches, larger ones straight from the runtime heap. Each block
// starts with a 16-byte header holding the size asked for and its class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/memory/config.h"
#include "qv_memory.h"

namespace qvmem {

void* HeapAlloc(std::size_t size);
void HeapFree(void* block);
void* HeapRealloc(void* block, std::size_t size);
std::size_t HeapBlockSize(const void* block);
void HeapStats(QVMemoryStats* out);
void HeapResetPeak();

// Memory held from the system, by the heap and the pools together.
void AddReserved(std::int64_t bytes);
std::uint64_t ReservedBytes();

}  // namespace qvmem

#if !QVMEM_PASSTHROUGH

#include "modules/memory/size_classes.h"
#include "modules/memory/thread_cache.h"

namespace qvmem {

struct BlockHeader {
    std::uint64_t requested;
    std::uint32_t tag;
    std::uint32_t unused;
};
static_assert(sizeof(BlockHeader) == kHeaderSize);

inline constexpr std::uint32_t kTagMask = 0xFFFFFF00u;
inline constexpr std::uint32_t kLiveTag = 0x51564D00u;   // | class, or | kLargeClass
inline constexpr std::uint32_t kFreedTag = 0x46524545u;  // a block given back
inline constexpr std::uint32_t kLargeClass = 0xFFu;

// Slow paths: refill an empty class list (null when out of memory), make
// room in a full one, and the blocks too large for a class.
void* RefillAndTake(ThreadCache* cache, std::uint32_t sizeClass, std::size_t size);
void FlushAndGive(ThreadCache* cache, std::uint32_t sizeClass, FreeNode* node, std::uint64_t requested);
void* LargeAlloc(std::size_t size);
void LargeFree(BlockHeader* header);
[[noreturn]] void BadFree(const void* block, std::uint32_t tag);

// Gives a thread's whole list of one class back to the shared lists.
void ReturnClassList(std::uint32_t sizeClass, FreeNode* head, std::uint32_t count);

inline void* MarkLive(void* raw, std::size_t size, std::uint32_t sizeClass) {
    auto* header = static_cast<BlockHeader*>(raw);
    header->requested = size;
    header->tag = kLiveTag | sizeClass;
    return header + 1;
}

// The first call on a thread: makes its cache (or takes the shared stand-in).
void* AllocWithoutCache(std::size_t size);
void FreeWithoutCache(void* block);

// The fast paths make no call but tail calls, so they keep every value in
// scratch registers and touch no stack.
inline void* HeapAllocWith(ThreadCache* cache, std::size_t size) {
    const std::uint32_t sizeClass = ClassOf(size + kHeaderSize);
    ClassCache& list = cache->classes[sizeClass];
    FreeNode* node = list.head;
    if (!node) return RefillAndTake(cache, sizeClass, size);
    list.head = node->next;
    --list.count;
    void* block = MarkLive(node, size, sizeClass);
    if (CountAlloc(cache, size)) return SamplePeakThen(cache, block);
    return block;
}

inline void* HeapAllocInline(std::size_t size) {
    if (size > kMaxSmallRequest) return LargeAlloc(size);
    ThreadCache* cache = tCurrentCache;
    if (!cache) return AllocWithoutCache(size);
    return HeapAllocWith(cache, size);
}

inline void HeapFreeWith(ThreadCache* cache, void* block) {
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    const std::uint32_t tag = header->tag;
    if ((tag & kTagMask) != kLiveTag) BadFree(block, tag);
    const std::uint32_t sizeClass = tag & ~kTagMask;
    if (sizeClass == kLargeClass) return LargeFree(header);
    if (sizeClass >= kClassCount) BadFree(block, tag);
    header->tag = kFreedTag;
    const std::uint64_t requested = header->requested;
    auto* node = reinterpret_cast<FreeNode*>(header);
    ClassCache& list = cache->classes[sizeClass];
    if (list.count >= list.max) return FlushAndGive(cache, sizeClass, node, requested);
    node->next = list.head;
    list.head = node;
    ++list.count;
    CountFree(cache, requested);
}

inline void HeapFreeInline(void* block) {
    if (!block) return;
    ThreadCache* cache = tCurrentCache;
    if (!cache) return FreeWithoutCache(block);
    HeapFreeWith(cache, block);
}

}  // namespace qvmem

#endif
