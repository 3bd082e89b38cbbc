/*
 * Wraps malloc and free with a locked table from block address to requested size. Allocation adds
 * an entry and release removes it; the queries read the table alone and never touch the block.
 */
#include "modules/sound_driver/driver_memory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace snddrv {
namespace {

struct Blocks {
    std::mutex lock;
    std::unordered_map<const void*, std::size_t> sizes;
};

// Never destroyed: images may still be freed by exit-time code.
Blocks& TheBlocks() {
    static Blocks* const blocks = new Blocks();
    return *blocks;
}

}  // namespace

void* MemAlloc(std::size_t size) {
    // malloc(0) may return null, which would look like a failure; the table still records size 0.
    void* const block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    Blocks& blocks = TheBlocks();
    try {
        std::lock_guard<std::mutex> hold(blocks.lock);
        blocks.sizes.emplace(block, size);
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void MemFree(void* block) {
    if (!block) return;
    Blocks& blocks = TheBlocks();
    {
        std::lock_guard<std::mutex> hold(blocks.lock);
        // The entry must go before the memory does: once freed, the address could be handed to
        // another thread, whose emplace would then keep the old size.
        if (blocks.sizes.erase(block) == 0) return;
    }
    std::free(block);
}

bool MemBlockSize(const void* block, std::size_t* size) {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> hold(blocks.lock);
    const auto found = blocks.sizes.find(block);
    if (found == blocks.sizes.end()) return false;
    if (size) *size = found->second;
    return true;
}

std::uint32_t MemLiveBlocks() {
    Blocks& blocks = TheBlocks();
    std::lock_guard<std::mutex> hold(blocks.lock);
    return static_cast<std::uint32_t>(blocks.sizes.size());
}

}  // namespace snddrv
