/*
 * Takes chunks from the pool of their size class and gives them back, with the size in the header
 * as the only record of which pool that is.
 */
#include "files/streams/chunk_list.h"

#include "core/memory/mem.h"

namespace {

// The class whose chunks have this size, or kQVChunkClassCount for none.
std::uint32_t ClassOfSize(std::uint32_t size) {
    for (std::uint32_t sizeClass = 0; sizeClass < kQVChunkClassCount; ++sizeClass) {
        if (QVChunkClassSize(sizeClass) == size) return sizeClass;
    }
    return kQVChunkClassCount;
}

}  // namespace

ChunkHeader* AllocChunk(std::uint32_t sizeClass) {
    IQVMemoryPool* allocator = mem_GetChunkAllocator(sizeClass);
    if (!allocator) return nullptr;
    void* block = allocator->Take();
    if (!block) return nullptr;
    auto* chunk = static_cast<ChunkHeader*>(block);
    // FreeChunkList finds the pool again by this size, so it must stay unchanged while the chunk
    // lives.
    chunk->size = QVChunkClassSize(sizeClass);
    chunk->next = nullptr;
    chunk->prev = nullptr;
    return chunk;
}

QVResult FreeChunkList(ChunkHeader* first) {
    ChunkHeader* chunk = first;
    while (chunk) {
        // Read before Give, since the chunk's memory belongs to the pool afterwards.
        ChunkHeader* const next = chunk->next;
        IQVMemoryPool* allocator = mem_GetChunkAllocator(ClassOfSize(chunk->size));
        if (allocator) allocator->Give(chunk);
        chunk = next;
    }
    return QV_OK;
}
