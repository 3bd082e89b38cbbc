// Engine-owned pools over the runtime heap, for when the memory module is not
// in use. Same interface and rules as the module's pools.
#pragma once

#include <cstdint>

#include "qv_memory.h"

IQVMemoryPool* mem_CreateHeapPool(std::uint32_t elementSize, std::uint32_t perBlock);
IQVMemoryPool* mem_GetHeapChunkAllocator(std::uint32_t sizeClass);
