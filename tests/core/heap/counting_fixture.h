// What the counting memory module records, read by the tests through its
// export "GetHeapFixtureCounts".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct HeapFixtureCounts {
    std::atomic<int> getInterfaceCalls;
    std::atomic<int> allocCalls;
    std::atomic<int> freeCalls;
    std::atomic<int> freeNullCalls;
    std::atomic<int> createPoolCalls;
    std::atomic<int> chunkAllocatorCalls;
    std::atomic<std::size_t> lastAllocSize;
    std::atomic<void*> lastFreed;
    std::atomic<std::uint32_t> lastPoolElementSize;
    std::atomic<std::uint32_t> lastPoolPerBlock;
    std::atomic<std::uint32_t> lastPoolFlags;
    std::atomic<std::uint32_t> lastChunkClass;
    // Set by a test: this many of the next Alloc calls, and of the next pool
    // Take calls, fail.
    std::atomic<int> failAllocs;
    std::atomic<int> failTakes;
};

using HeapFixtureCountsFn = HeapFixtureCounts* (*)();
