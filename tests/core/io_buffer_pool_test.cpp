/*
 * Checks the pool of fixed-size I/O buffers, first through local IOBufferPool objects, then
 * through os_AllocIOBuffer and os_FreeIOBuffer, which share one pool. The local tests watch how
 * the total grows when a Take finds nothing free. The shared ones look at the order of reuse and
 * at whether two threads ever hold the same buffer at once.
 */
#include "core/os/io_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(IOBufferPool, StartsWithFiveAndGrowsByFive) {
    IOBufferPool pool;
    EXPECT_EQ(pool.GetNumTotal(), 5u);
    std::vector<void*> taken;
    // The first five use up the initial stock; the sixth adds five more, giving 10.
    for (int i = 0; i < 6; ++i) taken.push_back(pool.Take());
    EXPECT_EQ(pool.GetNumTotal(), 10u);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), 6u);
    for (void* buffer : taken) std::memset(buffer, 0xAB, kIOBufferSize);  // each buffer is whole
    for (void* buffer : taken) pool.Give(buffer);
    EXPECT_EQ(pool.GetNumFree(), 10u);
}

TEST(IOBufferPool, ResetStartsEmptyAndGrowsBy32) {
    IOBufferPool pool;
    pool.Reset();
    EXPECT_EQ(pool.GetNumTotal(), 0u);
    void* buffer = pool.Take();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(pool.GetNumTotal(), 32u);
    pool.Give(buffer);
}

TEST(IOBufferPool, SharedPoolHandsOutAndTakesBack) {
    void* a = os_AllocIOBuffer();
    void* b = os_AllocIOBuffer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    os_FreeIOBuffer(a);
    os_FreeIOBuffer(nullptr);
    // Last given is first taken: a comes back at once, and the null give before it changed
    // nothing.
    EXPECT_EQ(os_AllocIOBuffer(), a);
    os_FreeIOBuffer(a);
    os_FreeIOBuffer(b);
}

TEST(IOBufferPoolThreads, ConcurrentTakeAndGiveNeverShareABuffer) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // Marks run from 1 to 4, one per thread, so a foreign byte shows that two threads hold
            // one buffer.
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            for (int i = 0; i < kRounds; ++i) {
                auto* buffer = static_cast<unsigned char*>(os_AllocIOBuffer());
                if (!buffer) {
                    ++failures[t];
                    continue;
                }
                std::memset(buffer, mark, 64);
                // Gives another thread the chance to write between the fill and the check.
                std::this_thread::yield();
                for (int j = 0; j < 64; ++j) {
                    if (buffer[j] != mark) {
                        ++failures[t];
                        break;
                    }
                }
                os_FreeIOBuffer(buffer);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
