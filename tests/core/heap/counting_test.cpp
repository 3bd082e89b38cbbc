// The engine heap over a module that counts the calls it gets, loaded from
// the path in QV_MEMORY_MODULE. Each test runs in a process of its own, so
// each sees the very first call.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <barrier>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/hash_table.h"
#include "core/memory/mem.h"
#include "core/memory/sys_memory.h"
#include "counting_fixture.h"
#include "dlopen_spy.h"

namespace {

std::string ChosenModule() {
    const char* chosen = std::getenv("QV_MEMORY_MODULE");
    return chosen ? chosen : "";
}

// The module's counters, from the copy the engine loaded.
HeapFixtureCounts& Counts() {
    // RTLD_NOLOAD gives a handle only for a module already in the process, so this reads the
    // engine's copy and cannot bring in a second one with counters of its own. The engine must
    // have loaded the module before the first Counts(), or the test aborts. RealDlopen keeps this
    // call out of DlopenCalls().
    void* module = RealDlopen(ChosenModule().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) {
        ADD_FAILURE() << "the counting module is not loaded";
        std::abort();
    }
    auto get = reinterpret_cast<HeapFixtureCountsFn>(dlsym(module, "GetHeapFixtureCounts"));
    return *get();
}

// However many heap calls follow, the spy must hold one path and the entry point must have been
// called once. Both totals run from process start, so a lookup made before the test body counts as
// well.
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
    // The module hands out one static pool for both calls, so equal pointers show that the engine
    // passes its answer on unwrapped.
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
    // An array new may ask for extra room to hold the element count, so the size is a lower bound.
    EXPECT_GE(Counts().lastAllocSize.load(), 5 * sizeof(Counted));
    delete[] many;
    EXPECT_EQ(Counts().freeCalls.load(), freesBefore + 2);
    // Placement into pooled memory still works and allocates nothing.
    alignas(Counted) unsigned char storage[sizeof(Counted)];
    // Operators declared in a class hide the global placement form, so this line compiles only if
    // the macro supplies one too.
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
            // Holds the threads until all 8 have arrived, so that their first calls can overlap.
            start.arrive_and_wait();
            // Odd threads come in through mem_Alloc and even ones through mem_GetInterface, so
            // both ways into the first lookup race.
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

// Hash tables over the module with some of its allocations made to fail.
class HashTableOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override { sys_ClearOutOfMemory(); }
    // Runs after a failed ASSERT too. Failures left unused are dropped here so that they cannot
    // hit later allocations.
    void TearDown() override {
        Counts().failAllocs = 0;
        Counts().failTakes = 0;
        sys_DisarmOutOfMemoryExit();
        sys_ClearOutOfMemory();
    }
    // True when the call took the out-of-memory exit.
    static bool TakesTheExit(const std::function<void()>& call) {
        try {
            call();
        } catch (const QVOutOfMemoryExit&) {
            return true;
        }
        return false;
    }
};
using HashTableOutOfMemoryThreads = HashTableOutOfMemory;

TEST_F(HashTableOutOfMemory, ATableOrEntryThatCannotBeHadIsTheExit) {
    // Has to come before the failures: with the exit armed, a failed allocation on this thread
    // throws QVOutOfMemoryExit. The Threads test below does not arm it and gets null instead.
    sys_ArmOutOfMemoryExit();
    Counts().failAllocs = 1;
    EXPECT_TRUE(TakesTheExit([] { ht_Create(16, kHashKeyTextNoCase); }));
    EXPECT_TRUE(sys_IsOutOfMemory());
    sys_ClearOutOfMemory();

    struct Case {
        const char* name;
        std::uint32_t kind;
        // A pointer to member picks the counter to set, since text and byte entries come from
        // Alloc and value entries from a pool's Take.
        std::atomic<int> HeapFixtureCounts::*failure;
        std::string key;
    };
    const Case cases[] = {
        {"text entry from the heap", kHashKeyTextNoCase, &HeapFixtureCounts::failAllocs, "name"},
        {"byte entry from the heap", kHashKeyBytes, &HeapFixtureCounts::failAllocs, "bytes"},
        {"value entry from its pool", kHashKeyValue16, &HeapFixtureCounts::failTakes, "\x01\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashTable* table = ht_Create(16, c.kind);
        ASSERT_NE(table, nullptr);
        const auto size = static_cast<std::uint32_t>(c.key.size());
        // This add must succeed before the failure is set, so that the failing one is a duplicate
        // of a key already present.
        ASSERT_NE(ht_Add(table, c.key.data(), size), nullptr);
        (Counts().*c.failure) = 1;
        EXPECT_TRUE(TakesTheExit([&] { ht_Add(table, c.key.data(), size); }));
        EXPECT_TRUE(sys_IsOutOfMemory());
        // The failed add left the table as it was.
        EXPECT_EQ(ht_GetCollisionCount(table), 0u);
        HashEntry* const only = ht_Find(table, c.key.data(), size);
        ASSERT_NE(only, nullptr);
        // A half-added duplicate would turn up here as a second match.
        EXPECT_EQ(ht_FindNext(table, only, c.key.data(), size), nullptr);
        ht_Destroy(table);
        // Cleared so that the next case's check sees a flag raised by its own failure.
        sys_ClearOutOfMemory();
    }
}

TEST_F(HashTableOutOfMemoryThreads, AnotherThreadGetsNullAndRaisesTheFlag) {
    HashTable* table = ht_Create(16, kHashKeyTextNoCase);
    ASSERT_NE(table, nullptr);
    // Starts non-null, so that the null checked below can come only from the call.
    HashEntry* entry = reinterpret_cast<HashEntry*>(1);
    HashTable* second = reinterpret_cast<HashTable*>(1);
    std::thread([&] {
        // Set after the table exists, so that the ht_Create above is not hit. One failure goes to
        // the entry of ht_Add and the other to the second ht_Create; with 1, that second call
        // would get its memory.
        Counts().failAllocs = 2;
        entry = ht_Add(table, "name", 4);
        second = ht_Create(16, kHashKeyBytes);
    }).join();
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(second, nullptr);
    // Raised on the other thread but read here, so the flag cannot be one kept per thread.
    EXPECT_TRUE(sys_IsOutOfMemory());
    EXPECT_EQ(ht_GetFirst(table), nullptr);
    ht_Destroy(table);
}

}  // namespace
