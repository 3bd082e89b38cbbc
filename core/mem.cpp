// Minimal engine heap over the runtime heap; the memory module comes next.
#include "core/mem.h"

#include <cstdlib>

bool mem_EnsureInterface() { return false; }
IQVMemory* mem_GetInterface() { return nullptr; }
void* mem_Alloc(std::size_t size) { return std::malloc(size); }
void mem_Free(void* block) { std::free(block); }
IQVMemoryPool* mem_CreatePool(std::uint32_t, std::uint32_t) { return nullptr; }
IQVMemoryPool* mem_GetChunkAllocator(std::uint32_t) { return nullptr; }
