// The counting allocator the resource-manager interface hands out as a load
// context: what it counts, how its blocks are aligned, and sizes it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "files/resources/counting_allocator.h"

namespace {

// SetUp's fatal assertion makes gtest skip the test body when Create fails, so the tests use the
// allocator without checking it. TearDown still runs after such a failure, hence its null check.
class CountingAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(allocator, nullptr); }
    void TearDown() override {
        if (allocator) allocator->Release();
    }
    CCountingAllocator* allocator = CCountingAllocator::Create();
};

TEST_F(CountingAllocatorTest, CountsTheBytesItsLiveBlocksHold) {
    void* const first = allocator->Alloc(100);
    void* const second = allocator->Alloc(20);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // 100 + 20 = 120: only the requested bytes count, not a header or alignment padding.
    EXPECT_EQ(allocator->GetTotal(), 120u);
    allocator->Free(first);
    EXPECT_EQ(allocator->GetTotal(), 20u);
    // Freeing null must change nothing, so the 20 bytes of the second block stay counted.
    allocator->Free(nullptr);
    EXPECT_EQ(allocator->GetTotal(), 20u);
    allocator->Free(second);
    EXPECT_EQ(allocator->GetTotal(), 0u);
    EXPECT_EQ(allocator->Reserved5(), 0u);
}

TEST_F(CountingAllocatorTest, BlocksAreAlignedForAnyTypeAndUsableInFull) {
    std::vector<void*> blocks;
    for (const std::uint32_t size : {0u, 1u, 3u, 4u, 15u, 16u, 17u, 100u, 4096u}) {
        SCOPED_TRACE(size);
        // A size of 0 still has to give a real, aligned block that Free accepts.
        void* const block = allocator->Alloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        std::memset(block, 0xA5, size);
        blocks.push_back(block);
    }
    for (void* block : blocks) allocator->Free(block);
    EXPECT_EQ(allocator->GetTotal(), 0u);
}

TEST_F(CountingAllocatorTest, RefusesSizesWhoseHeaderWouldWrap) {
    // A live block shows that the refused requests leave the count at 8.
    void* const kept = allocator->Alloc(8);
    // Adding 16 to the smallest of these, 0xFFFFFFF0, already gives 2^32, which wraps to 0 in 32
    // bits.
    for (const std::uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(allocator->Alloc(size), nullptr);
    }
    EXPECT_EQ(allocator->GetTotal(), 8u);
    allocator->Free(kept);
}

TEST_F(CountingAllocatorTest, LivesUntilItsLastReference) {
    // The reference from Create plus this one makes two, so the Release below leaves one and the
    // allocator must still work. TearDown drops the last.
    allocator->AddRef();
    allocator->Release();
    void* const block = allocator->Alloc(4);
    ASSERT_NE(block, nullptr);
    allocator->Free(block);
}

// Resource types allocate on the loader thread while the main thread frees.
TEST(CountingAllocatorThreads, ConcurrentAllocationsBalance) {
    CCountingAllocator* const allocator = CCountingAllocator::Create();
    ASSERT_NE(allocator, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([allocator] {
            for (std::uint32_t i = 1; i <= 2000; ++i) {
                allocator->AddRef();
                // The sizes run from 0 to 63, with a zero-byte block whenever i is a multiple of
                // 64.
                void* const block = allocator->Alloc(i % 64);
                allocator->Free(block);
                allocator->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The total is read only after the joins, when each Alloc has had its Free.
    EXPECT_EQ(allocator->GetTotal(), 0u);
    allocator->Release();
}

}  // namespace
