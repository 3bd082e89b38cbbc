// Pools and chunk allocators of our memory module, through the engine heap.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/memory/mem.h"

namespace {

// Counts the pools of the whole module, so callers compare two readings and do not expect a fixed
// number. Needs the interface to be there already.
std::uint32_t LivePools() {
    QVMemoryStats stats{};
    mem_GetInterface()->GetStats(&stats);
    return stats.poolCount;
}

// The two arguments of mem_CreatePool: bytes per element, and elements per block.
struct PoolCase {
    std::uint32_t elementSize;
    std::uint32_t perBlock;
};

// Element sizes of the engine's records, odd ones and chunk-sized ones.
class MemoryPoolShapes : public ::testing::TestWithParam<PoolCase> {};

// Takes elements until the pool has had to grow, marks each one over its full size, and checks the
// marks only once all are out, so elements that share bytes give themselves away.
TEST_P(MemoryPoolShapes, HandsOutDistinctAlignedElements) {
    ASSERT_TRUE(mem_EnsureInterface());
    const PoolCase shape = GetParam();
    IQVMemoryPool* pool = mem_CreatePool(shape.elementSize, shape.perBlock);
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetClassName(), "QVMemoryPool");
    EXPECT_EQ(pool->GetElementSize(), shape.elementSize);
    // Natural alignment for any record of the size: 16 from 16 bytes on.
    const std::size_t alignment = shape.elementSize >= 16 ? 16 : 8;
    // One more than two blocks hold: with perBlock 3 that is 7 elements, so growth happens while
    // earlier elements are still in use.
    const std::uint32_t count = shape.perBlock * 2 + 1;
    std::vector<unsigned char*> taken;
    std::set<unsigned char*> distinct;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* element = static_cast<unsigned char*>(pool->Take());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(element) % alignment, 0u);
        // The largest count among the shapes is 64 * 2 + 1 = 129, below 256, so no two elements of
        // a pool carry the same byte.
        std::memset(element, static_cast<int>(i), shape.elementSize);
        taken.push_back(element);
        // The insert reports false when the address is already in the set, which means that a live
        // element was handed out again.
        EXPECT_TRUE(distinct.insert(element).second) << "element handed out twice";
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(taken[i][0], static_cast<unsigned char>(i));
        // First and last byte are enough to notice a neighbour writing over either end; for size 1
        // they are the same byte.
        EXPECT_EQ(taken[i][shape.elementSize - 1], static_cast<unsigned char>(i)) << "element " << i << " overlapped";
    }
    EXPECT_EQ(pool->GetInUseCount(), count);
    EXPECT_GE(pool->GetTotalCount(), count);
    for (unsigned char* element : taken) pool->Give(element);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    // Given-back elements serve again.
    void* again = pool->Take();
    EXPECT_NE(again, nullptr);
    pool->Give(again);
    pool->Release();
}

INSTANTIATE_TEST_SUITE_P(Shapes, MemoryPoolShapes,
                         ::testing::Values(PoolCase{1, 64}, PoolCase{12, 64}, PoolCase{16, 3}, PoolCase{24, 32},
                                           PoolCase{36, 32}, PoolCase{48, 3}, PoolCase{320, 16}, PoolCase{4096, 2},
                                           PoolCase{65536, 1}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ from each other, hence forms such as Size16x3.
                             return "Size" + std::to_string(info.param.elementSize) + "x" +
                                    std::to_string(info.param.perBlock);
                         });

TEST(MemoryPool, RefusesNoSizeAndOversizedBlocks) {
    ASSERT_TRUE(mem_EnsureInterface());
    EXPECT_EQ(mem_CreatePool(0, 8), nullptr);
    EXPECT_EQ(mem_CreatePool(8, 0), nullptr);
    // 2^20 * 2048 is 2^31 bytes, a 2 GiB block. Both factors are acceptable numbers by themselves,
    // so the refusal has to come from their product.
    EXPECT_EQ(mem_CreatePool(1u << 20, 2048), nullptr);
    // In 32 bits this product would wrap round to 1 and pass for a tiny block, so the size check
    // needs wider arithmetic.
    EXPECT_EQ(mem_CreatePool(UINT32_MAX, UINT32_MAX), nullptr);
}

TEST(MemoryPool, CountsLivePools) {
    ASSERT_TRUE(mem_EnsureInterface());
    const std::uint32_t before = LivePools();
    IQVMemoryPool* a = mem_CreatePool(16, 8);
    IQVMemoryPool* b = mem_CreatePool(32, 8);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(LivePools(), before + 2);
    a->Release();
    b->Release();
    EXPECT_EQ(LivePools(), before);
}

TEST(MemoryPool, GiveOfNullIsIgnored) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemoryPool* pool = mem_CreatePool(16, 4);
    ASSERT_NE(pool, nullptr);
    void* element = pool->Take();
    pool->Give(nullptr);
    // Still 1: a null must not be counted as an element coming back, or the count would fall below
    // what is really out.
    EXPECT_EQ(pool->GetInUseCount(), 1u);
    pool->Give(element);
    pool->Release();
}

// A pool released with elements still out, and in this thread's cache: a new
// pool taking over its place must not hand out any of them.
TEST(MemoryPool, ReleasedPoolLeavesNothingBehind) {
    ASSERT_TRUE(mem_EnsureInterface());
    for (int round = 0; round < 20; ++round) {
        IQVMemoryPool* old = mem_CreatePool(64, 8);
        ASSERT_NE(old, nullptr);
        std::vector<void*> elements;
        // Twelve elements from blocks of 8, so the old pool has more than one block when it goes.
        for (int i = 0; i < 12; ++i) elements.push_back(old->Take());
        for (int i = 0; i < 8; ++i) old->Give(elements[i]);
        old->Release();  // four still out: they go with the pool

        IQVMemoryPool* fresh = mem_CreatePool(64, 8);
        ASSERT_NE(fresh, nullptr);
        // A pool owns no elements until its first Take, and the old pool's counts must not carry
        // over.
        EXPECT_EQ(fresh->GetTotalCount(), 0u);
        void* element = fresh->Take();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(fresh->GetInUseCount(), 1u);
        EXPECT_GE(fresh->GetTotalCount(), 1u);
        // A single Take adds at most one block of 8. A higher total would mean that elements of
        // the old pool had come along.
        EXPECT_LE(fresh->GetTotalCount(), 8u);
        std::memset(element, 0x11, 64);
        fresh->Give(element);
        EXPECT_EQ(fresh->GetInUseCount(), 0u);
        fresh->Release();
    }
}

TEST(MemoryPool, ManyPoolsAtOnce) {
    ASSERT_TRUE(mem_EnsureInterface());
    // More pools than the module keeps thread caches for.
    std::vector<IQVMemoryPool*> pools;
    std::vector<void*> elements;
    for (int i = 0; i < 400; ++i) {
        // Sizes go from 8 to 57 bytes and start over every 50 pools, so pools of equal size exist
        // side by side and a mix-up between them is possible.
        IQVMemoryPool* pool = mem_CreatePool(8 + i % 50, 4);
        ASSERT_NE(pool, nullptr);
        pools.push_back(pool);
        elements.push_back(pool->Take());
        ASSERT_NE(elements.back(), nullptr);
        std::memset(elements.back(), i & 0xFF, 8 + i % 50);
    }
    // Checks begin only after all 400 pools exist, so each early pool has had later ones compete
    // for its thread cache. Its count must still be exactly its own one element.
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(static_cast<unsigned char*>(elements[i])[0], i & 0xFF);
        EXPECT_EQ(pools[i]->GetInUseCount(), 1u);
        pools[i]->Give(elements[i]);
        EXPECT_EQ(pools[i]->GetInUseCount(), 0u);
        pools[i]->Release();
    }
}

TEST(ChunkAllocator, OneFixedAllocatorPerClass) {
    ASSERT_TRUE(mem_EnsureInterface());
    for (std::uint32_t sizeClass = 0; sizeClass < kQVChunkClassCount; ++sizeClass) {
        SCOPED_TRACE(sizeClass);
        IQVMemoryPool* chunks = mem_GetChunkAllocator(sizeClass);
        ASSERT_NE(chunks, nullptr);
        // Asking twice gives the same pointer: the allocator belongs to the module and is not made
        // anew for each call.
        EXPECT_EQ(chunks, mem_GetChunkAllocator(sizeClass));
        EXPECT_EQ(chunks->GetElementSize(), QVChunkClassSize(sizeClass));
        auto* chunk = static_cast<unsigned char*>(chunks->Take());
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % 16, 0u);
        std::memset(chunk, 0x7E, chunks->GetElementSize());
        EXPECT_EQ(chunks->GetInUseCount(), 1u);
        chunks->Release();  // the module's own: nothing happens
        EXPECT_EQ(chunks->GetInUseCount(), 1u);
        // Also shows that the allocator still works after the Release above.
        chunks->Give(chunk);
        EXPECT_EQ(chunks->GetInUseCount(), 0u);
    }
    // Valid classes run from 0 to kQVChunkClassCount - 1, so the count itself is the first number
    // out of range and gives null.
    EXPECT_EQ(mem_GetChunkAllocator(kQVChunkClassCount), nullptr);
    EXPECT_EQ(QVChunkClassSize(4), 65536u);
}

}  // namespace
