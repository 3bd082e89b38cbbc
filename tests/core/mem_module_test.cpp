// The engine heap over our memory module, found next to the test program.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/mem.h"

namespace {

#if defined(QV_SANITIZED) && !defined(QV_TSAN)
// With QV_TSAN set as well, this stays false while kSanitized is true. Tests that rely on the
// module's own checks look at kPassThrough; the test that asks for an impossible size looks at
// both.
constexpr bool kPassThrough = true;  // the module hands every block to malloc
#else
constexpr bool kPassThrough = false;
#endif
#if defined(QV_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Returns the counters by value, so a test can keep a before and an after side by side. The
// interface pointer is used unchecked, so mem_EnsureInterface must have succeeded first.
QVMemoryStats Stats() {
    QVMemoryStats stats{};
    mem_GetInterface()->GetStats(&stats);
    return stats;
}

TEST(HeapModule, IsFoundNextToTheExecutable) {
    ASSERT_TRUE(mem_EnsureInterface());
    ASSERT_NE(mem_GetInterface(), nullptr);
    EXPECT_STREQ(mem_GetInterface()->GetClassName(), "CQVMemory");
    EXPECT_EQ(mem_GetInterface()->GetChunkClassCount(), kQVChunkClassCount);
}

// Sizes around every boundary of the heap: the header, the class steps, the
// largest class and the blocks beyond it.
TEST(HeapModule, BlocksHoldWhatWasAskedAndAreCounted) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemory* memory = mem_GetInterface();
    // 240, 1008, 4080 and 16368 are each 16 short of 256, 1024, 4096 and 16384, and each is
    // followed by the size one byte larger, so both sides of a step are tried. The last entry is 3
    // MiB.
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 240, 241, 1008, 1009, 4080, 4081, 16368, 16369, 100000, 3u << 20};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // The counters cover the whole heap, not this test alone, so only differences from this
        // snapshot are compared.
        const QVMemoryStats before = Stats();
        auto* block = static_cast<unsigned char*>(mem_Alloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        // The sanitizer build's malloc turns an empty block into a 1-byte one.
        const std::size_t counted = kPassThrough && size == 0 ? 1 : size;
        EXPECT_EQ(memory->GetBlockSize(block), counted);
        // Writes every byte that was asked for, so a block shorter than promised would run into
        // its neighbour. For size 0 this writes nothing.
        std::memset(block, 0xC3, size);
        const QVMemoryStats during = Stats();
        EXPECT_EQ(during.allocCalls, before.allocCalls + 1);
        EXPECT_EQ(during.blocksInUse, before.blocksInUse + 1);
        EXPECT_EQ(during.bytesInUse, before.bytesInUse + counted);
        EXPECT_GE(during.bytesReserved, during.bytesInUse);
        mem_Free(block);
        const QVMemoryStats after = Stats();
        EXPECT_EQ(after.freeCalls, before.freeCalls + 1);
        EXPECT_EQ(after.blocksInUse, before.blocksInUse);
        EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    }
}

// Keeps 3000 blocks live at once, each filled with its own index byte, and only then reads them
// back, so a later block that overlaps an earlier one has already done its damage.
TEST(HeapModule, ManyLiveBlocksStayApart) {
    ASSERT_TRUE(mem_EnsureInterface());
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3000; ++i) {
        // Sizes run from 1 to 700 in a scattered order: i = 0 gives 1, i = 1 gives 38, i = 19
        // gives 703 % 700 + 1 = 4. As 37 and 700 share no factor, each size comes up once before
        // the row repeats.
        const std::size_t size = 1 + (i * 37) % 700;
        auto* block = static_cast<unsigned char*>(mem_Alloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, i & 0xFF, size);
        blocks.push_back(block);
    }
    for (int i = 0; i < 3000; ++i) {
        // The sizes are not stored, so this formula must stay the same as in the filling loop.
        const std::size_t size = 1 + (i * 37) % 700;
        ASSERT_EQ(blocks[i][0], i & 0xFF);
        ASSERT_EQ(blocks[i][size - 1], i & 0xFF) << "block " << i << " was overwritten";
    }
    for (unsigned char* block : blocks) mem_Free(block);
}

TEST(HeapModule, FreeOfNullDoesNothing) {
    ASSERT_TRUE(mem_EnsureInterface());
    const QVMemoryStats before = Stats();
    mem_Free(nullptr);
    const QVMemoryStats after = Stats();
    EXPECT_EQ(after.freeCalls, before.freeCalls);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
}

TEST(HeapModule, ReallocKeepsTheContents) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemory* memory = mem_GetInterface();
    // Realloc of null acts as a plain allocation.
    auto* block = static_cast<unsigned char*>(memory->Realloc(nullptr, 20));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 20; ++i) block[i] = static_cast<unsigned char>(i);
    // Shrinking, growing within the block and moving to a large block.
    for (std::size_t size : {18u, 24u, 5000u, 50000u, 10u}) {
        SCOPED_TRACE(size);
        block = static_cast<unsigned char*>(memory->Realloc(block, size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(memory->GetBlockSize(block), size);
        // The first step cuts the block to 18 bytes, so bytes 18 and 19 may be lost for good and
        // later sizes can only vouch for the first 18. At the last size, 10, the minimum limits
        // the check to the block itself.
        for (std::size_t i = 0; i < std::min<std::size_t>(size, 18); ++i) ASSERT_EQ(block[i], i);
    }
    const QVMemoryStats before = Stats();
    // Size 0 frees the block and returns null, so there must be no mem_Free after it.
    EXPECT_EQ(memory->Realloc(block, 0), nullptr);
    EXPECT_EQ(Stats().blocksInUse, before.blocksInUse - 1);
    // The loop left the block at 10 bytes, which is what the total must drop by.
    EXPECT_EQ(Stats().bytesInUse, before.bytesInUse - 10);
}

TEST(HeapModule, PeakFollowsUsageAndResets) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemory* memory = mem_GetInterface();
    // Brings the peak down to current use, so that a higher peak from an earlier test cannot
    // satisfy the checks below.
    memory->ResetPeak();
    const QVMemoryStats start = Stats();
    EXPECT_EQ(start.peakBytesInUse, start.bytesInUse);
    // Growth in small blocks, as engine records come.
    std::vector<void*> blocks;
    // 8192 blocks of 256 bytes make exactly 2 MiB.
    for (int i = 0; i < 8192; ++i) blocks.push_back(mem_Alloc(256));
    // Freed before the statistics are read, so the peak has to be remembered and cannot be taken
    // from current use.
    for (void* block : blocks) mem_Free(block);
    const QVMemoryStats after = Stats();
    // Peak is sampled; it may trail the true 2 MiB by up to two sample steps.
    EXPECT_GE(after.peakBytesInUse, start.bytesInUse + 2 * 1024 * 1024 - 512 * 1024);
    EXPECT_LE(after.peakBytesInUse, start.bytesInUse + 2 * 1024 * 1024);
    memory->ResetPeak();
    EXPECT_EQ(Stats().peakBytesInUse, Stats().bytesInUse);
}

TEST(HeapModuleDeathTest, SecondFreeIsCaught) {
    ASSERT_TRUE(mem_EnsureInterface());
    // The statement runs in a child process, so the damage never reaches this process's heap. The
    // pattern has alternatives because the build decides who notices the second free and with what
    // words.
    EXPECT_DEATH(
        {
            void* block = mem_Alloc(48);
            mem_Free(block);
            mem_Free(block);
        },
        "second release|double-free|not owned");
}

TEST(HeapModuleDeathTest, ForeignBlockIsCaught) {
    if (kPassThrough) GTEST_SKIP() << "blocks are the runtime heap's in this build";
    ASSERT_TRUE(mem_EnsureInterface());
    // The pointer is 16-byte aligned and has 16 bytes of the same array in front of it, so a look
    // at a header there stays inside memory the test owns.
    EXPECT_DEATH(
        {
            alignas(16) static unsigned char notABlock[64] = {};
            mem_Free(notABlock + 16);
        },
        "foreign or damaged");
}

struct Record {
    QV_ENGINE_HEAP_OPERATORS
    double value = 1.5;
    char name[40] = {};
};

TEST(HeapModule, ClassOperatorsUseTheEngineHeap) {
    ASSERT_TRUE(mem_EnsureInterface());
    const QVMemoryStats before = Stats();
    Record* record = new Record;
    EXPECT_EQ(mem_GetInterface()->GetBlockSize(record), sizeof(Record));
    // The nothrow form has to come from the class too: an operator new declared in a class hides
    // all the global ones.
    Record* records = new (std::nothrow) Record[3];
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(Stats().allocCalls, before.allocCalls + 2);
    delete record;
    delete[] records;
    EXPECT_EQ(Stats().freeCalls, before.freeCalls + 2);
    EXPECT_EQ(Stats().bytesInUse, before.bytesInUse);
}

// One byte per element makes the element count below equal to the byte count.
struct Tiny {
    QV_ENGINE_HEAP_OPERATORS
    char c;
};

TEST(HeapModule, FailedNewCallsTheNewHandlerThenThrows) {
    // The sanitizers stop the process on an impossible request instead.
    if (kPassThrough || kSanitized) GTEST_SKIP() << "sanitizer build";
    ASSERT_TRUE(mem_EnsureInterface());
    // A handler that frees nothing and returns, as on a thread other than
    // the main one: one call, then the failure, never a spin.
    static int handlerCalls = 0;
    std::set_new_handler([] { ++handlerCalls; });
    // 2^50 one-byte elements fit in size_t, so the request reaches operator new instead of failing
    // the array length check before it. Being volatile, the count is not a constant the compiler
    // can judge in advance.
    volatile std::size_t count = std::size_t{1} << 50;
    EXPECT_THROW(
        {
            Tiny* tiny = new Tiny[count];
            delete[] tiny;
        },
        std::bad_alloc);
    // The handler is global to the process, so it is taken out before later tests can run into it.
    std::set_new_handler(nullptr);
    EXPECT_EQ(handlerCalls, 1);
}

}  // namespace
