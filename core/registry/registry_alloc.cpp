#include "core/registry/registry_alloc.h"

#include <cstdio>
#include <cstdlib>

// The engine heap, present only in binaries that link the engine core; a
// weak reference leaves it null elsewhere (game and fixture modules).
void* mem_Alloc(std::size_t size) __attribute__((weak, visibility("hidden")));
void mem_Free(void* block) __attribute__((weak, visibility("hidden")));
// The engine's out-of-memory exit, present with the engine core as well.
void sys_OutOfMemory() __attribute__((weak, visibility("hidden")));

void* ireg_Alloc(std::size_t size) {
    void* block = mem_Alloc ? mem_Alloc(size) : std::malloc(size);
    if (!block) ireg_OutOfMemory();
    return block;
}

void ireg_Free(void* block) {
    if (!block) return;
    if (mem_Free) {
        mem_Free(block);
    } else {
        std::free(block);
    }
}

void ireg_OutOfMemory() {
    // A half-registered interface set is unusable: take the engine's exit
    // where there is one, and end the process where it returns.
    if (sys_OutOfMemory) sys_OutOfMemory();
    std::fputs("Out of memory\n", stderr);
    std::abort();
}
