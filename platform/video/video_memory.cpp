#include "platform/video/video_memory.h"

#include <atomic>
#include <cstdlib>

namespace {

void* HeapAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void HeapFree(void* block) { std::free(block); }

struct Allocator {
    QVVideoAllocFn alloc;
    QVVideoFreeFn release;
};

std::atomic<Allocator*> gAllocator{nullptr};

Allocator& Current() {
    static Allocator heap{&HeapAlloc, &HeapFree};
    Allocator* const chosen = gAllocator.load(std::memory_order_acquire);
    return chosen ? *chosen : heap;
}

}  // namespace

void video_SetMemory(QVVideoAllocFn alloc, QVVideoFreeFn release) {
    // Kept for the life of the module: a block remembers its own free
    // function, so nothing ever frees through a stale pair.
    static Allocator engine{nullptr, nullptr};
    engine.alloc = alloc ? alloc : &HeapAlloc;
    engine.release = release ? release : &HeapFree;
    gAllocator.store(&engine, std::memory_order_release);
}

VideoBlock video_Alloc(std::size_t bytes) {
    const Allocator& allocator = Current();
    void* const data = allocator.alloc(bytes);
    if (!data) return {};
    return {data, allocator.release};
}

void video_Free(VideoBlock& block) {
    if (block.data && block.release) block.release(block.data);
    block = {};
}
