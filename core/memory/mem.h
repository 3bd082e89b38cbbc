// The engine heap: every engine allocation goes through mem_Alloc / mem_Free,
// served by the memory module "QVMemory.dll" when it loads and by the runtime
// heap otherwise. The choice is made once, at the first call of any function
// here (also from static initialisers, in any order, on any thread), and never
// changes, so every block goes back to the allocator that made it.
//
// The module is looked for next to the running executable. The environment
// variable QV_MEMORY_MODULE overrides that for tests: a path names the module
// to load instead; an empty value means "no module", so the runtime heap serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "qv_memory.h"

// True when the module's IQVMemory is in use. Only the first call looks.
bool mem_EnsureInterface();
// The module's IQVMemory, or null when the runtime heap is in use.
IQVMemory* mem_GetInterface();
// A block of `size` bytes aligned to 16, or null. Size 0 gives a block too.
void* mem_Alloc(std::size_t size);
// Gives a block back; null is passed on to the allocator, which ignores it.
void mem_Free(void* block);
// mem_Alloc for a large block that is written through once, soon after (a
// world's one block): from the same heap and freed with mem_Free, with the
// system asked to back it by large pages, which saves most of the page
// faults of its first touch.
void* mem_AllocLarge(std::size_t size);

// A fixed-size element pool: the module's (slot 9) when it is in use, else an
// engine-owned pool over the runtime heap with the same interface, so pools
// exist either way. Thread-safe. Null when a size is 0, a block would exceed
// 1 GiB, or memory is short. Give it back with its Release (slot 3).
IQVMemoryPool* mem_CreatePool(std::uint32_t elementSize, std::uint32_t perBlock);
// Whether a pool's elements are aligned enough for a T: every pooled type
// is checked with it at compile time (mem_CreatePoolFor, CObjectPool).
template <class T>
inline constexpr bool mem_FitsPool = alignof(T) <= QVPoolElementAlignment(sizeof(T));
// mem_CreatePool for elements that hold a T.
template <class T>
IQVMemoryPool* mem_CreatePoolFor(std::uint32_t perBlock) {
    static_assert(mem_FitsPool<T>, "a pool element would be under-aligned for this type");
    return mem_CreatePool(sizeof(T), perBlock);
}
// The chunk allocator of a size class (0-4: 4 KiB to 64 KiB), module or
// engine-owned like the pools; null beyond the last class. Never released.
IQVMemoryPool* mem_GetChunkAllocator(std::uint32_t sizeClass);

// The allocation behind QV_ENGINE_HEAP_OPERATORS: when mem_Alloc fails it
// calls the installed new-handler once and tries again, then throws
// std::bad_alloc (the global operator new would keep calling the handler).
void* mem_AllocOrThrow(std::size_t size);

// Engine classes opt into the engine heap with this macro inside the class.
// The global operator new stays the runtime's, since it serves every library
// in the process. Placement new keeps working (pooled objects use it); an
// over-aligned class is refused at compile time, since blocks are aligned to 16.
#define QV_ENGINE_HEAP_OPERATORS                                                                 \
    static void* operator new(std::size_t size) { return ::mem_AllocOrThrow(size); }             \
    static void* operator new[](std::size_t size) { return ::mem_AllocOrThrow(size); }           \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                \
        return ::mem_Alloc(size ? size : 1);                                                     \
    }                                                                                            \
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {              \
        return ::mem_Alloc(size ? size : 1);                                                     \
    }                                                                                            \
    static void* operator new(std::size_t, void* where) noexcept { return where; }               \
    static void* operator new[](std::size_t, void* where) noexcept { return where; }             \
    static void* operator new(std::size_t, std::align_val_t) = delete;                           \
    static void* operator new[](std::size_t, std::align_val_t) = delete;                         \
    static void operator delete(void* block) noexcept { ::mem_Free(block); }                     \
    static void operator delete[](void* block) noexcept { ::mem_Free(block); }                   \
    static void operator delete(void* block, const std::nothrow_t&) noexcept { ::mem_Free(block); } \
    static void operator delete[](void* block, const std::nothrow_t&) noexcept { ::mem_Free(block); } \
    static void operator delete(void*, void*) noexcept {}                                        \
    static void operator delete[](void*, void*) noexcept {}
