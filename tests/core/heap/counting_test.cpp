// The engine heap over a module that counts the calls it gets, loaded from
// the path in QV_MEMORY_MODULE. Each test runs in a process of its own, so
// each sees the very first call.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <barrier>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/memory/mem.h"
#include "counting_fixture.h"
#include "dlopen_spy.h"

namespace {

std::string ChosenModule() {
    const char* chosen = std::getenv("QV_MEMORY_MODULE");
    return chosen ? chosen : "";
}

// The module's counters, from the copy the engine loaded.
HeapFixtureCounts& Counts() {
    void* module = RealDlopen(ChosenModule().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) {
        ADD_FAILURE() << "the counting module is not loaded";
        std::abort();
    }
    auto get = reinterpret_cast<HeapFixtureCountsFn>(dlsym(module, "GetHeapFixtureCounts"));
    return *get();
}

TEST(HeapCountingModule, IsLookedUpOnceAtTheChosenPath) {
    ASSERT_FALSE(ChosenModule().empty());
    EXPECT_TRUE(mem_EnsureInterface());
    for (int i = 0; i < 3; ++i) {
        mem_Free(mem_Alloc(8));
        EXPECT_TRUE(mem_EnsureInterface());
        EXPECT_NE(mem_GetInterface(), nullptr);
    }
    EXPECT_EQ(DlopenCalls(), std::vector<std::string>{ChosenModule()});
    EXPECT_EQ(Counts().getInterfaceCalls.load(), 1);
    EXPECT_STREQ(mem_GetInterface()->GetClassName(), "CountingMemory");
}

TEST(HeapCountingModule, AllocAndFreeReachTheModule) {
    // Static initialisers (registrations) may already have allocated.
    const auto allocsBefore = Counts().allocCalls.load();
    const auto freesBefore = Counts().freeCalls.load();
    const auto nullFreesBefore = Counts().freeNullCalls.load();
    void* block = mem_Alloc(123);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Counts().allocCalls.load(), allocsBefore + 1);
    EXPECT_EQ(Counts().lastAllocSize.load(), 123u);
    mem_Free(block);
    EXPECT_EQ(Counts().freeCalls.load(), freesBefore + 1);
    EXPECT_EQ(Counts().lastFreed.load(), block);
    // A null block is passed on unchanged; the allocator decides.
    mem_Free(nullptr);
    EXPECT_EQ(Counts().freeCalls.load(), freesBefore + 2);
    EXPECT_EQ(Counts().freeNullCalls.load(), nullFreesBefore + 1);
}

TEST(HeapCountingModule, PoolsComeFromTheModule) {
    const auto poolsBefore = Counts().createPoolCalls.load();
    const auto chunkCallsBefore = Counts().chunkAllocatorCalls.load();
    IQVMemoryPool* pool = mem_CreatePool(24, 32);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetClassName(), "CountingPool");
    EXPECT_EQ(Counts().createPoolCalls.load(), poolsBefore + 1);
    EXPECT_EQ(Counts().lastPoolElementSize.load(), 24u);
    EXPECT_EQ(Counts().lastPoolPerBlock.load(), 32u);
    EXPECT_EQ(Counts().lastPoolFlags.load(), kQVPoolDefault);
    EXPECT_EQ(mem_GetChunkAllocator(3), pool);
    EXPECT_EQ(Counts().chunkAllocatorCalls.load(), chunkCallsBefore + 1);
    EXPECT_EQ(Counts().lastChunkClass.load(), 3u);
}

struct Counted {
    QV_ENGINE_HEAP_OPERATORS
    int value = 7;
};

TEST(HeapCountingModule, ClassOperatorsUseTheEngineHeap) {
    const auto allocsBefore = Counts().allocCalls.load();
    const auto freesBefore = Counts().freeCalls.load();
    Counted* one = new Counted;
    EXPECT_EQ(Counts().allocCalls.load(), allocsBefore + 1);
    EXPECT_EQ(Counts().lastAllocSize.load(), sizeof(Counted));
    delete one;
    EXPECT_EQ(Counts().freeCalls.load(), freesBefore + 1);
    Counted* many = new Counted[5];
    EXPECT_EQ(Counts().allocCalls.load(), allocsBefore + 2);
    EXPECT_GE(Counts().lastAllocSize.load(), 5 * sizeof(Counted));
    delete[] many;
    EXPECT_EQ(Counts().freeCalls.load(), freesBefore + 2);
    // Placement into pooled memory still works and allocates nothing.
    alignas(Counted) unsigned char storage[sizeof(Counted)];
    Counted* placed = new (storage) Counted;
    EXPECT_EQ(placed->value, 7);
    EXPECT_EQ(Counts().allocCalls.load(), allocsBefore + 2);
}

// Several threads making the very first call together: one lookup, one
// interface for all.
TEST(HeapFirstCallThreads, RacingFirstCallsShareOneLookup) {
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<IQVMemory*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            if (t % 2) {
                mem_Free(mem_Alloc(16));
            }
            seen[t] = mem_GetInterface();
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (IQVMemory* memory : seen) EXPECT_EQ(memory, seen[0]);
    EXPECT_EQ(DlopenCalls().size(), 1u);
    EXPECT_EQ(Counts().getInterfaceCalls.load(), 1);
}

}  // namespace
