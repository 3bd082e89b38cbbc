/*
 * Checks a pool of equal-sized nodes through its functions and its open fields. PoolInit only
 * stores the settings, while PoolInitAndGrow also adds a first block; PoolAllocNode then takes
 * from the free list and grows the pool when that is empty, and PoolFreeNode puts a node back at
 * the front. PoolTerm drops the blocks but keeps the settings, so the pool can grow again. Several
 * tests depend on the exact address order within a fresh block.
 */
#include "core/memory/node_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Distances and remainders are worked out on integers, since pointers have no remainder operator.
std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(NodePool, ElementsArePointerSizedAndAligned) {
    // Free elements hold a pointer, so the spacing is at least 8 and a multiple of 8.
    const struct {
        std::uint32_t size;
        std::uint32_t stored;
    } cases[] = {{0, 8}, {2, 8}, {4, 8}, {6, 8}, {8, 8}, {9, 16}, {12, 16}, {20, 24}, {4096, 4096}};
    // Sizes are rounded up to the next multiple of 8, so 9 is stored as 16 and 20 as 24, and 0
    // still takes 8.
    for (const auto& c : cases) {
        NodePool pool;
        ASSERT_TRUE(PoolInitAndGrow(&pool, c.size, 4, 2)) << c.size;
        EXPECT_EQ(pool.elementSize, c.size);
        EXPECT_EQ(pool.storedSize, c.stored);
        void* first = PoolAllocNode(&pool);
        void* second = PoolAllocNode(&pool);
        // The block's last element comes out first, so the first address is the higher one and the
        // difference is the spacing.
        EXPECT_EQ(Address(first) - Address(second), c.stored) << c.size;
        EXPECT_EQ(Address(second) % alignof(void*), 0u);
        PoolTerm(&pool);
    }
}

TEST(NodePool, GrowThreadsTheBlockSoItsLastElementComesFirst) {
    NodePool pool;
    PoolInit(&pool, 16, 4);
    EXPECT_EQ(PoolGetNumFree(&pool), 0u);
    ASSERT_TRUE(PoolGrow(&pool, 3));
    EXPECT_EQ(PoolGetNumFree(&pool), 3u);
    EXPECT_EQ(PoolGetNumTotal(&pool), 3u);
    EXPECT_EQ(pool.blockCount, 1u);
    void* a = PoolAllocNode(&pool);
    void* b = PoolAllocNode(&pool);
    void* c = PoolAllocNode(&pool);
    // Taken from the highest address down: the block's last element first.
    EXPECT_EQ(Address(a) - Address(b), 16u);
    EXPECT_EQ(Address(b) - Address(c), 16u);
    EXPECT_EQ(PoolGetNumFree(&pool), 0u);

    // Given back, an element is the next one taken.
    PoolFreeNode(&pool, b);
    EXPECT_EQ(PoolGetNumFree(&pool), 1u);
    EXPECT_EQ(PoolAllocNode(&pool), b);
    PoolFreeNode(&pool, nullptr);
    EXPECT_EQ(PoolGetNumFree(&pool), 0u);
    PoolTerm(&pool);
}

TEST(NodePool, TakingFromAnEmptyPoolGrowsByTheGrowCount) {
    NodePool pool;
    ASSERT_TRUE(PoolInitAndGrow(&pool, 24, 5, 1));
    void* first = PoolAllocNode(&pool);
    ASSERT_NE(first, nullptr);
    void* second = PoolAllocNode(&pool);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.blockCount, 2u);
    EXPECT_EQ(PoolGetNumTotal(&pool), 6u);
    // One element at the start plus five from growth makes 6; two are out, which leaves 4.
    EXPECT_EQ(PoolGetNumFree(&pool), 4u);
    PoolTerm(&pool);
}

TEST(NodePool, NoGrowCountMeansNoMoreElements) {
    NodePool pool;
    ASSERT_TRUE(PoolInitAndGrow(&pool, 8, 0, 1));
    EXPECT_NE(PoolAllocNode(&pool), nullptr);
    EXPECT_EQ(PoolAllocNode(&pool), nullptr);
    // Growing by nothing counts as success and adds no block.
    EXPECT_TRUE(PoolGrow(&pool, 0));
    EXPECT_EQ(pool.blockCount, 1u);
    PoolTerm(&pool);
}

TEST(NodePool, TermLeavesAPoolThatWorksAgain) {
    NodePool pool;
    ASSERT_TRUE(PoolInitAndGrow(&pool, 10, 3, 3));
    PoolAllocNode(&pool);
    PoolTerm(&pool);
    EXPECT_EQ(PoolGetNumTotal(&pool), 0u);
    EXPECT_EQ(PoolGetNumFree(&pool), 0u);
    EXPECT_EQ(pool.blocks, nullptr);
    EXPECT_EQ(pool.elementSize, 10u);
    EXPECT_EQ(pool.growCount, 3u);
    ASSERT_TRUE(PoolGrow(&pool, 2));
    EXPECT_EQ(PoolGetNumFree(&pool), 2u);
    std::vector<void*> taken;
    // Two elements come from the block just added; the third Take finds the list empty and grows
    // by the kept grow count of 3, which gives the total of 5.
    for (int i = 0; i < 5; ++i) taken.push_back(PoolAllocNode(&pool));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), nullptr), 0);
    EXPECT_EQ(PoolGetNumTotal(&pool), 5u);
    PoolTerm(&pool);
}

TEST(NodePool, GrowthPastWhatCanBeCountedFailsAndChangesNothing) {
    NodePool pool;
    ASSERT_TRUE(PoolInitAndGrow(&pool, 8, 1, 1));
    // Set by hand to reach the counter's limit without using the memory; one more element would
    // wrap it to 0.
    pool.totalCount = std::numeric_limits<std::uint32_t>::max();
    EXPECT_FALSE(PoolGrow(&pool, 1));
    EXPECT_EQ(pool.blockCount, 1u);
    // Puts the true count back before the pool is used again and torn down.
    pool.totalCount = 1;

    NodePool huge;
    PoolInit(&huge, std::numeric_limits<std::uint32_t>::max(), 1);  // cannot be rounded up
    EXPECT_FALSE(PoolGrow(&huge, 1));
    EXPECT_EQ(PoolAllocNode(&huge), nullptr);
    EXPECT_EQ(huge.blockCount, 0u);
    PoolTerm(&pool);
}

}  // namespace
