// A pool of fixed-size elements carved out of blocks from the engine heap,
// with an intrusive free list. Blocks go back to the heap only when the whole
// pool is terminated. Not locked: owners that share a pool guard it.
#pragma once

#include <cstdint>

struct NodePoolBlock;

struct NodePool {
    std::uint32_t elementSize = 0;  // as asked for
    std::uint32_t storedSize = 0;   // at least a pointer, rounded up to pointer size
    std::uint32_t growCount = 0;    // elements added when the pool runs empty
    std::uint32_t blockCount = 0;
    std::uint32_t totalCount = 0;     // every element made, free or in use
    NodePoolBlock* blocks = nullptr;  // newest first
    void* freeList = nullptr;         // linked through the first word of each free element
};

// Free elements hold the link to the next one, so they are pointer-sized at least.
inline constexpr std::uint32_t kNodePoolMinStoredSize = sizeof(void*);

void PoolInit(NodePool* pool, std::uint32_t elementSize, std::uint32_t growCount);
// PoolInit, then one block of firstCount elements; false when it cannot be allocated.
bool PoolInitAndGrow(NodePool* pool, std::uint32_t elementSize, std::uint32_t growCount,
                     std::uint32_t firstCount);
// Adds one block of n elements (none for n = 0); false when it cannot be allocated.
bool PoolGrow(NodePool* pool, std::uint32_t n);
// The first free element, growing by the grow count when none is free; null
// when growing fails.
void* PoolAllocNode(NodePool* pool);
// Gives an element back: it becomes the first free element. Null is ignored.
void PoolFreeNode(NodePool* pool, void* element);
// Frees every block; the sizes and the grow count stay, so the pool can be used again.
void PoolTerm(NodePool* pool);
std::uint32_t PoolGetNumFree(const NodePool* pool);
std::uint32_t PoolGetNumTotal(const NodePool* pool);
