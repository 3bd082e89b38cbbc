// The engine heap when the memory module cannot serve: no file next to the
// executable, a file without the entry point, an entry point that offers no
// allocator, or QV_MEMORY_MODULE set empty. Each runs in a process of its own.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/memory/mem.h"
#include "dlopen_spy.h"

namespace {

// The lookups the engine should have made: none when the variable says "no
// module", else one, next to the executable.
std::vector<std::string> ExpectedLookups() {
    const char* chosen = std::getenv("QV_MEMORY_MODULE");
    if (chosen && !*chosen) return {};
    return {ModuleNextToExecutable()};
}

TEST(HeapFallback, RuntimeHeapServesAllocations) {
    EXPECT_FALSE(mem_EnsureInterface());
    EXPECT_EQ(mem_GetInterface(), nullptr);
    for (std::size_t size : {1u, 16u, 100u, 4096u, 1u << 20}) {
        void* block = mem_Alloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        // Only a block of the runtime heap has a usable size of at least its size.
        EXPECT_GE(malloc_usable_size(block), size);
        std::memset(block, 0xA5, size);
        mem_Free(block);
    }
    mem_Free(nullptr);
}

TEST(HeapFallback, LooksForTheModuleOnlyOnce) {
    for (int i = 0; i < 3; ++i) {
        mem_Free(mem_Alloc(32));
        EXPECT_FALSE(mem_EnsureInterface());
        if (IQVMemoryPool* pool = mem_CreatePool(16, 4)) pool->Release();
    }
    EXPECT_EQ(DlopenCalls(), ExpectedLookups());
}

TEST(HeapFallback, PoolsExistWithoutTheModule) {
    IQVMemoryPool* pool = mem_CreatePool(24, 3);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetClassName(), "CHeapPool");
    EXPECT_EQ(pool->GetElementSize(), 24u);
    std::set<void*> taken;
    for (int i = 0; i < 7; ++i) {
        void* element = pool->Take();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(element) % 8, 0u);
        std::memset(element, i, 24);
        EXPECT_TRUE(taken.insert(element).second) << "handed out twice";
    }
    EXPECT_EQ(pool->GetInUseCount(), 7u);
    EXPECT_GE(pool->GetTotalCount(), 7u);
    for (void* element : taken) pool->Give(element);
    pool->Give(nullptr);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    // Released with an element still out: that one goes with the pool.
    ASSERT_NE(pool->Take(), nullptr);
    pool->Release();
}

TEST(HeapFallback, PoolElementsOfSixteenBytesOrMoreAlignTo16) {
    struct Case {
        std::uint32_t elementSize;
        std::uintptr_t alignment;
    };
    const Case cases[] = {{1, 8}, {8, 8}, {12, 8}, {16, 16}, {24, 16}, {40, 16}, {56, 16}, {100, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elementSize);
        IQVMemoryPool* pool = mem_CreatePool(c.elementSize, 5);
        ASSERT_NE(pool, nullptr);
        // Past a block's first element too, and into the next block.
        std::vector<void*> taken;
        for (int i = 0; i < 7; ++i) {
            taken.push_back(pool->Take());
            ASSERT_NE(taken.back(), nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(taken.back()) % c.alignment, 0u) << i;
            std::memset(taken.back(), 0x5A, c.elementSize);
        }
        for (void* element : taken) pool->Give(element);
        pool->Release();
    }
}

TEST(HeapFallback, RefusesPoolsOfNoSizeOrTooLarge) {
    EXPECT_EQ(mem_CreatePool(0, 8), nullptr);
    EXPECT_EQ(mem_CreatePool(8, 0), nullptr);
    EXPECT_EQ(mem_CreatePool(1u << 20, 2048), nullptr);
    EXPECT_EQ(mem_CreatePool(UINT32_MAX, UINT32_MAX), nullptr);
}

TEST(HeapFallback, ChunkAllocatorsCoverEveryClass) {
    for (std::uint32_t sizeClass = 0; sizeClass < kQVChunkClassCount; ++sizeClass) {
        IQVMemoryPool* chunks = mem_GetChunkAllocator(sizeClass);
        ASSERT_NE(chunks, nullptr);
        EXPECT_EQ(chunks, mem_GetChunkAllocator(sizeClass));
        EXPECT_EQ(chunks->GetElementSize(), 4096u << sizeClass);
        void* chunk = chunks->Take();
        ASSERT_NE(chunk, nullptr);
        std::memset(chunk, 0x5A, chunks->GetElementSize());
        chunks->Release();  // engine-owned: stays usable
        chunks->Give(chunk);
        EXPECT_EQ(chunks->GetInUseCount(), 0u);
    }
    EXPECT_EQ(mem_GetChunkAllocator(kQVChunkClassCount), nullptr);
}

// Take and give from several threads at once; each element carries its
// holder's mark, so an element handed to two holders shows up.
TEST(HeapFallbackPoolThreads, ConcurrentTakeGive) {
    IQVMemoryPool* pool = mem_CreatePool(40, 8);
    ASSERT_NE(pool, nullptr);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint64_t*> held;
            for (int round = 0; round < 2000; ++round) {
                while (held.size() < static_cast<std::size_t>(1 + round % 13)) {
                    auto* element = static_cast<std::uint64_t*>(pool->Take());
                    if (!element) return;
                    element[0] = static_cast<std::uint64_t>(t) << 32 | held.size();
                    element[4] = element[0];
                    held.push_back(element);
                }
                for (std::size_t i = 0; i < held.size(); ++i) {
                    const std::uint64_t mark = static_cast<std::uint64_t>(t) << 32 | i;
                    if (held[i][0] != mark || held[i][4] != mark) ++clashes;
                }
                for (std::uint64_t* element : held) pool->Give(element);
                held.clear();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    pool->Release();
}

}  // namespace
