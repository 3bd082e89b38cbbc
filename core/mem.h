// The engine heap: every engine allocation goes through mem_Alloc / mem_Free,
// served by the memory module when it loads and by the runtime heap otherwise.
// The choice is made once, at the first call, and never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "qv_memory.h"

bool mem_EnsureInterface();
IQVMemory* mem_GetInterface();
void* mem_Alloc(std::size_t size);
void mem_Free(void* block);

// A fixed-size element pool: the module's (slot 9) when it is in use, else an
// engine-owned pool over the runtime heap with the same interface. Thread-safe.
IQVMemoryPool* mem_CreatePool(std::uint32_t elementSize, std::uint32_t perBlock);
// The chunk allocator of a size class (0-4: 4 KiB to 64 KiB); null beyond.
IQVMemoryPool* mem_GetChunkAllocator(std::uint32_t sizeClass);

// Engine classes opt into the engine heap with this macro; the global
// operator new stays the runtime's, since it serves every library in the process.
#define QV_ENGINE_HEAP_OPERATORS                                                   \
    static void* operator new(std::size_t size) {                                  \
        void* p = ::mem_Alloc(size ? size : 1);                                    \
        if (!p) throw std::bad_alloc();                                            \
        return p;                                                                  \
    }                                                                              \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {  \
        return ::mem_Alloc(size ? size : 1);                                       \
    }                                                                              \
    static void operator delete(void* p) noexcept { ::mem_Free(p); }               \
    static void operator delete(void* p, const std::nothrow_t&) noexcept { ::mem_Free(p); }
