// Fixed-size element pools (slot 9) and the size-class chunk allocators
// (slot 7), which are pools owned by the module.
#pragma once

#include <cstdint>

#include "modules/memory/config.h"
#include "qv_memory.h"

namespace qvmem {

// Null when a size is 0, a block would exceed kMaxPoolBlockBytes, or memory is short.
IQVMemoryPool* CreateModulePool(std::uint32_t elementSize, std::uint32_t perBlock);
IQVMemoryPool* ChunkAllocator(std::uint32_t sizeClass);
std::uint32_t LivePoolCount();

// Distance between elements: what the interface promises (qv_memory.h).
inline constexpr std::uint32_t PoolStride(std::uint32_t elementSize) { return QVPoolStride(elementSize); }

// Chunks per block of each chunk class: blocks of 64 KiB.
inline constexpr std::uint32_t ChunksPerBlock(std::uint32_t sizeClass) {
    return QVChunkClassSize(sizeClass) >= 65536 ? 1 : 65536 / QVChunkClassSize(sizeClass);
}

#if !QVMEM_PASSTHROUGH
struct FreeNode;
// Gives a finished thread's cached elements of pool slot `index` back to the
// pool, if that slot still belongs to the pool of `generation`.
void ReturnPoolCache(std::uint32_t index, std::uint64_t generation, FreeNode* head, std::uint32_t count);
#endif

}  // namespace qvmem
