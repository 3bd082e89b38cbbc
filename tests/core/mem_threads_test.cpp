// Our memory module under several threads at once (the loader and network
// threads allocate beside the main thread).
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/memory/mem.h"

namespace {

constexpr int kThreads = 4;

QVMemoryStats Stats() {
    QVMemoryStats stats{};
    mem_GetInterface()->GetStats(&stats);
    return stats;
}

std::uint64_t Mark(int thread, std::size_t index) { return static_cast<std::uint64_t>(thread) << 32 | index; }

// Every thread takes batches of varying size and gives them back; each
// element carries its holder's mark at both ends, so an element handed to two
// holders at once shows up.
TEST(PoolThreads, ConcurrentTakeGive) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemoryPool* pool = mem_CreatePool(40, 8);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::uint64_t*> held;
            for (int round = 0; round < 3000; ++round) {
                const std::size_t want = 1 + round % 300;
                while (held.size() < want) {
                    auto* element = static_cast<std::uint64_t*>(pool->Take());
                    if (!element) return;
                    element[0] = element[4] = Mark(t, held.size());
                    held.push_back(element);
                }
                for (std::size_t i = 0; i < held.size(); ++i) {
                    if (held[i][0] != Mark(t, i) || held[i][4] != Mark(t, i)) ++clashes;
                }
                for (std::uint64_t* element : held) pool->Give(element);
                held.clear();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(clashes.load(), 0);
    // The threads have ended: what they had cached is back in the pool.
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    pool->Release();
}

// Elements taken on some threads and given back on others, as with records
// the loader makes and the main thread frees.
TEST(PoolThreads, ElementsGivenBackByOtherThreads) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemoryPool* pool = mem_CreatePool(24, 32);
    ASSERT_NE(pool, nullptr);
    std::mutex queueLock;
    std::deque<std::uint64_t*> queue;
    std::atomic<int> producersLeft{kThreads / 2};
    std::atomic<int> bad{0};
    constexpr int kPerProducer = 40000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads / 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerProducer; ++i) {
                auto* element = static_cast<std::uint64_t*>(pool->Take());
                if (!element) break;
                element[0] = element[2] = Mark(t, static_cast<std::size_t>(i));
                for (;;) {
                    {
                        std::lock_guard<std::mutex> hold(queueLock);
                        if (queue.size() < 256) {
                            queue.push_back(element);
                            break;
                        }
                    }
                    std::this_thread::yield();
                }
            }
            --producersLeft;
        });
    }
    for (int t = 0; t < kThreads / 2; ++t) {
        threads.emplace_back([&] {
            for (;;) {
                std::uint64_t* element = nullptr;
                {
                    std::lock_guard<std::mutex> hold(queueLock);
                    if (!queue.empty()) {
                        element = queue.front();
                        queue.pop_front();
                    }
                }
                if (!element) {
                    if (producersLeft.load() == 0) {
                        std::lock_guard<std::mutex> hold(queueLock);
                        if (queue.empty()) return;
                    }
                    std::this_thread::yield();
                    continue;
                }
                if (element[0] != element[2]) ++bad;
                element[0] = element[2] = ~0ull;
                pool->Give(element);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    // At most 256 in the queue: caching must not let the pool grow far beyond.
    EXPECT_LT(pool->GetTotalCount(), static_cast<std::uint32_t>(kPerProducer));
    pool->Release();
}

// Threads that keep cached elements of a released pool while a new pool takes
// over its place: they must neither hand out nor give back the old ones.
TEST(PoolThreads, ReleaseWhileOtherThreadsHoldCaches) {
    ASSERT_TRUE(mem_EnsureInterface());
    IQVMemoryPool* pool = mem_CreatePool(32, 16);
    ASSERT_NE(pool, nullptr);
    std::barrier phase(kThreads + 1);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                phase.arrive_and_wait();  // the main thread has made the pool
                std::vector<std::uint64_t*> held;
                for (int i = 0; i < 50; ++i) {
                    auto* element = static_cast<std::uint64_t*>(pool->Take());
                    if (!element) {
                        ++bad;
                        break;
                    }
                    element[0] = element[3] = Mark(t, static_cast<std::size_t>(i));
                    held.push_back(element);
                }
                for (std::size_t i = 0; i < held.size(); ++i) {
                    if (held[i][0] != Mark(t, i) || held[i][3] != Mark(t, i)) ++bad;
                }
                // Keep a few out, give the rest to this thread's cache.
                for (std::size_t i = 3; i < held.size(); ++i) pool->Give(held[i]);
                phase.arrive_and_wait();  // done; the main thread checks
                phase.arrive_and_wait();  // and has released the pool
            }
        });
    }
    for (int round = 0; round < 3; ++round) {
        phase.arrive_and_wait();
        phase.arrive_and_wait();
        EXPECT_EQ(pool->GetInUseCount(), static_cast<std::uint32_t>(3 * kThreads));
        pool->Release();
        pool = mem_CreatePool(32, 16);
        phase.arrive_and_wait();
        ASSERT_NE(pool, nullptr);
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(pool->GetTotalCount(), 0u);
    EXPECT_EQ(pool->GetInUseCount(), 0u);
    pool->Release();
}

// Blocks made on each thread and freed on another, the statistics summed over
// threads that have ended.
TEST(HeapThreads, BlocksFreedOnOtherThreads) {
    ASSERT_TRUE(mem_EnsureInterface());
    const QVMemoryStats before = Stats();
    constexpr int kBlocks = 5000;
    std::vector<std::vector<unsigned char*>> made(kThreads);
    std::barrier handOver(kThreads);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i) {
                const std::size_t size = 1 + static_cast<std::size_t>(i * 131 + t) % 5000;
                auto* block = static_cast<unsigned char*>(mem_Alloc(size));
                if (!block) {
                    ++bad;
                    break;
                }
                std::memset(block, t + 1, size);
                made[t].push_back(block);
            }
            handOver.arrive_and_wait();
            const int other = (t + 1) % kThreads;
            for (int i = 0; i < static_cast<int>(made[other].size()); ++i) {
                unsigned char* block = made[other][i];
                const std::size_t size = mem_GetInterface()->GetBlockSize(block);
                if (block[0] != other + 1 || block[size - 1] != other + 1) ++bad;
                mem_Free(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(bad.load(), 0);
    const QVMemoryStats after = Stats();
    EXPECT_EQ(after.allocCalls, before.allocCalls + kThreads * kBlocks);
    EXPECT_EQ(after.freeCalls, before.freeCalls + kThreads * kBlocks);
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
}

// Blocks left by a thread that has ended are freed later on the main thread.
TEST(HeapThreads, BlocksOutliveTheirThread) {
    ASSERT_TRUE(mem_EnsureInterface());
    const QVMemoryStats before = Stats();
    std::vector<void*> blocks;
    std::thread([&] {
        for (int i = 0; i < 1000; ++i) blocks.push_back(mem_Alloc(100));
    }).join();
    EXPECT_EQ(Stats().blocksInUse, before.blocksInUse + 1000);
    EXPECT_EQ(Stats().bytesInUse, before.bytesInUse + 100000);
    for (void* block : blocks) mem_Free(block);
    EXPECT_EQ(Stats().blocksInUse, before.blocksInUse);
    EXPECT_EQ(Stats().bytesInUse, before.bytesInUse);
}

}  // namespace
