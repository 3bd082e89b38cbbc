/*
 * Carves blocks from mem_Alloc into equal elements and threads the unused ones on a last-in,
 * first-out list stored inside the elements themselves. PoolGrow is the one place that adds
 * blocks; PoolAllocNode falls back on it when the list runs empty. PoolInit forgets any blocks
 * without freeing them, so a pool in use goes through PoolTerm first. PoolTerm does not look at
 * which elements are still in use, so pointers into the pool die with it.
 */
#include "core/memory/node_pool.h"

#include <cstddef>
#include <limits>
#include <new>

#include "core/memory/mem.h"

struct NodePoolBlock {
    NodePoolBlock* next;
    std::uint32_t count;
};

namespace {

// Elements start after the header, at the heap's own alignment.
constexpr std::size_t kHeaderSize = (sizeof(NodePoolBlock) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

// Rounds up to whole pointers so that the link in each element stays aligned: with 8-byte
// pointers, 1 gives 8 and 20 gives 24. Zero means the rounding would wrap 32 bits, and PoolGrow
// refuses such a pool.
std::uint32_t StoredSize(std::uint32_t elementSize) {
    constexpr std::uint32_t unit = kNodePoolMinStoredSize;
    if (elementSize <= unit) return unit;
    if (elementSize > std::numeric_limits<std::uint32_t>::max() - (unit - 1)) return 0;
    return (elementSize + unit - 1) / unit * unit;
}

void*& NextFree(void* element) { return *static_cast<void**>(element); }

}  // namespace

void PoolInit(NodePool* pool, std::uint32_t elementSize, std::uint32_t growCount) {
    pool->elementSize = elementSize;
    pool->storedSize = StoredSize(elementSize);
    pool->growCount = growCount;
    pool->blockCount = 0;
    pool->totalCount = 0;
    pool->blocks = nullptr;
    pool->freeList = nullptr;
}

bool PoolInitAndGrow(NodePool* pool, std::uint32_t elementSize, std::uint32_t growCount,
                     std::uint32_t firstCount) {
    PoolInit(pool, elementSize, growCount);
    return PoolGrow(pool, firstCount);
}

bool PoolGrow(NodePool* pool, std::uint32_t n) {
    if (n == 0) return true;
    // An element size too large to round up, a block too large for the heap or
    // a total past 32 bits fails like an allocation would.
    if (pool->storedSize == 0) return false;
    // Written as a subtraction because totalCount + n could itself wrap and pass the test.
    if (n > std::numeric_limits<std::uint32_t>::max() - pool->totalCount) return false;
    const std::size_t maxElements =
        (std::numeric_limits<std::size_t>::max() - kHeaderSize) / pool->storedSize;
    if (n > maxElements) return false;
    void* memory = mem_Alloc(kHeaderSize + static_cast<std::size_t>(n) * pool->storedSize);
    if (!memory) return false;
    auto* block = new (memory) NodePoolBlock{pool->blocks, n};
    pool->blocks = block;
    ++pool->blockCount;
    pool->totalCount += n;
    // Pushed in address order: the block's last element ends up first.
    unsigned char* element = static_cast<unsigned char*>(memory) + kHeaderSize;
    for (std::uint32_t i = 0; i < n; ++i, element += pool->storedSize) {
        NextFree(element) = pool->freeList;
        pool->freeList = element;
    }
    return true;
}

void* PoolAllocNode(NodePool* pool) {
    if (!pool->freeList && !PoolGrow(pool, pool->growCount)) return nullptr;
    void* element = pool->freeList;
    // With a grow count of 0, PoolGrow succeeds without adding anything, so the list can still be
    // empty here and the result is null.
    if (element) pool->freeList = NextFree(element);
    return element;
}

void PoolFreeNode(NodePool* pool, void* element) {
    if (!element) return;
    // The link overwrites the start of the element, so its contents must be finished with. The
    // element must come from this pool and be given back once: a second time would make the list
    // loop.
    NextFree(element) = pool->freeList;
    pool->freeList = element;
}

void PoolTerm(NodePool* pool) {
    NodePoolBlock* block = pool->blocks;
    while (block) {
        // The link lives in the block about to be freed, so it is read first.
        NodePoolBlock* next = block->next;
        block->~NodePoolBlock();
        mem_Free(block);
        block = next;
    }
    pool->blockCount = 0;
    pool->totalCount = 0;
    pool->blocks = nullptr;
    pool->freeList = nullptr;
}

// Walks the whole free list, so the cost grows with the number of free elements.
std::uint32_t PoolGetNumFree(const NodePool* pool) {
    std::uint32_t count = 0;
    for (void* element = pool->freeList; element; element = NextFree(element)) ++count;
    return count;
}

std::uint32_t PoolGetNumTotal(const NodePool* pool) { return pool->totalCount; }
