// The driver's memory: the blocks the engine allocates and frees through
// the driver (sound file images) and the images the decoders return. Every
// block is known by its address, so an image's size can be found from the
// address alone and a foreign or stale address is never freed. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snddrv {

// Null when out of memory; size 0 gives a block too.
void* MemAlloc(std::size_t size);
// Null and addresses that are no block of ours are ignored.
void MemFree(void* block);
// The size asked for; false when the address starts no block of ours.
bool MemBlockSize(const void* block, std::size_t* size);
std::uint32_t MemLiveBlocks();

}  // namespace snddrv
