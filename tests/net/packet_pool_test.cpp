// Packet storage lifetime: reference counts, the two free lists, recycling,
// and both threads building and releasing packets at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "packet_test_util.h"

namespace {

// Word i holds seed + i, and the tail holds the low tailBits bits of seed. With 0 words and no
// tail the writer stays empty, so the reader comes back with length 0 and no data.
CPacketReader PacketOfWords(std::uint32_t words, std::uint32_t seed = 0, std::uint32_t tailBits = 0) {
    CPacketWriter w;
    for (std::uint32_t i = 0; i < words; ++i) w.WriteBits(seed + i, 32);
    w.WriteBits(seed, tailBits);  // a partial last word goes through the locked append
    CPacketReader r;
    r.FromWriter(w);
    return r;
}

TEST(PacketPool, ReleasedStorageIsReusedNotAllocated) {
    const CPacketData* first;
    {
        // 130 words take 62 + 62 + 6, hence three chunks. The inner block ends the reader's life,
        // so its storage is on the free lists before the first snapshot.
        CPacketReader r = PacketOfWords(130);  // three chunks
        first = r.GetData();
        EXPECT_EQ(first->GetChunkCount(), 3u);
        EXPECT_EQ(first->GetRefCount(), 1u);
    }
    const PacketPoolStats before = packet_GetPoolStats();
    EXPECT_GE(before.chunksFree, 3u);
    EXPECT_GE(before.dataFree, 1u);
    {
        CPacketReader again = PacketOfWords(130);
        EXPECT_EQ(again.GetData(), first);  // the most recently freed object comes back first
        const PacketPoolStats during = packet_GetPoolStats();
        EXPECT_EQ(during.dataCreated, before.dataCreated);
        EXPECT_EQ(during.chunksCreated, before.chunksCreated);
        EXPECT_EQ(during.chunksFree, before.chunksFree - 3);
    }
    const PacketPoolStats after = packet_GetPoolStats();
    EXPECT_EQ(after.dataFree, before.dataFree);
    EXPECT_EQ(after.chunksFree, before.chunksFree);
    EXPECT_EQ(after.dataFreeWalked, after.dataFree);
    EXPECT_EQ(after.chunksFreeWalked, after.chunksFree);
}

TEST(PacketPool, ReaderCopiesShareOneCountedData) {
    const std::uint32_t inUse = PacketsInUse();
    CPacketReader r = PacketOfWords(3);
    const CPacketData* data = r.GetData();
    {
        CPacketReader copy = r;
        CPacketReader window;
        window.InitSubRange(r, 5, 40);
        EXPECT_EQ(copy.GetData(), data);
        EXPECT_EQ(window.GetData(), data);
        EXPECT_EQ(data->GetRefCount(), 3u);
        EXPECT_EQ(PacketsInUse(), inUse + 1);
    }
    EXPECT_EQ(data->GetRefCount(), 1u);
    r.Reset();
    // The object can still be asked after its last reference is gone because release puts it on a
    // free list instead of deleting it.
    EXPECT_TRUE(data->IsFree());
    EXPECT_EQ(PacketsInUse(), inUse);
}

TEST(PacketPool, SteadyTrafficStopsAllocating) {
    std::mt19937 rng(5);
    std::deque<CPacketReader> live;
    auto traffic = [&](int packets) {
        for (int i = 0; i < packets; ++i) {
            // The push comes before the pop, so nine packets exist for a moment. The longest has
            // 199 words, three full chunks of 62 and 13 words in a fourth.
            live.push_back(PacketOfWords(rng() % 200));
            if (live.size() > 8) live.pop_front();
        }
    };
    const PacketPoolStats start = packet_GetPoolStats();
    traffic(4000);
    const PacketPoolStats end = packet_GetPoolStats();
    // At most nine packets (of at most four chunks each) are alive at once,
    // so that is all that may ever be taken from the heap.
    EXPECT_LE(end.dataCreated - start.dataCreated, 9u);
    EXPECT_LE(end.chunksCreated - start.chunksCreated, 9u * 4);
}

TEST(PacketPool, WriterReleasesWhatItStarted) {
    const std::uint32_t inUse = PacketsInUse();
    const std::uint32_t chunksInUse = ChunksInUse();
    {
        CPacketWriter w;
        for (int i = 0; i < 100; ++i) w.WriteBits(i, 32);
        w.Flush();
        EXPECT_EQ(PacketsInUse(), inUse + 1);
    }
    EXPECT_EQ(PacketsInUse(), inUse);
    EXPECT_EQ(ChunksInUse(), chunksInUse);
}

TEST(PacketPool, AllocatedChunkAndDataStartEmpty) {
    CPacketChunk* chunk = packet_AllocChunk(124);
    EXPECT_EQ(chunk->firstWordIndex, 124u);
    EXPECT_EQ(chunk->used, 0u);
    EXPECT_EQ(chunk->next, nullptr);
    const std::uint32_t chunksInUse = ChunksInUse();
    packet_FreeChunk(chunk);
    EXPECT_EQ(ChunksInUse(), chunksInUse - 1);
    CPacketData* data = packet_AllocData();
    // A new object has no reference yet but is not free either. The caller adds the first one; the
    // matching Release brings the count back to 0 and puts the object on the free list.
    EXPECT_EQ(data->GetRefCount(), 0u);
    EXPECT_EQ(data->GetLength(), 0u);
    EXPECT_FALSE(data->IsFree());
    data->AddRef();
    data->AppendWord(0x5, 3);
    EXPECT_EQ(data->GetLength(), 3u);
    data->Release();
    EXPECT_TRUE(data->IsFree());
}

#ifndef NDEBUG
TEST(PacketPoolDeathTest, ReferenceOnAReleasedPacketIsAProgrammingError) {
    CPacketData* data = packet_AllocData();
    data->AddRef();
    data->Release();
    ASSERT_TRUE(data->IsFree());
    EXPECT_DEATH(data->AddRef(), "released packet");
}

TEST(PacketPoolDeathTest, ReleaseWithoutAReferenceIsAProgrammingError) {
    CPacketData* data = packet_AllocData();
    // The death statement runs in a child process, so here the count is still 0 and the pair below
    // is needed to hand the object back to the pool.
    EXPECT_DEATH(data->Release(), "released more often");
    data->AddRef();
    data->Release();
}
#endif

// One thread builds packets and hands reader copies and windows to the
// other, which checks and drops them; both also build and drop packets of
// their own. Afterwards every object and chunk is back on its free list.
TEST(PacketPoolThreads, TwoThreadsBuildAndReleaseAndTheListsBalance) {
    const std::uint32_t inUse = PacketsInUse();
    const std::uint32_t chunksInUse = ChunksInUse();
    constexpr std::uint32_t kPackets = 3000;

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<std::uint32_t, CPacketReader>> queue;
    bool done = false;
    std::atomic<std::uint32_t> bad{0};

    auto churn = [](std::mt19937& rng) {
        CPacketReader own = PacketOfWords(rng() % 150, 9);
        CPacketReader copy = own;
        // The first word equals the seed 9. rng() % 150 can also be 0, and then the packet has no
        // bits and the read gives 0.
        if (copy.ReadBits(32) != (copy.GetLength() ? 9u : 0u)) return false;
        return true;
    };

    std::thread producer([&] {
        std::mt19937 rng(1);
        for (std::uint32_t i = 0; i < kPackets; ++i) {
            const std::uint32_t words = 2 + rng() % 140;
            CPacketReader r = PacketOfWords(words, i, i % 32);
            CPacketReader window;
            // The window starts at the second word, which holds i + 1; that is the number queued
            // with it. The minimum of two words guarantees that this word exists.
            window.InitSubRange(r, 32, 64);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The queue gets copies, while r and window live on to the end of this pass. The
                // last reference can therefore be dropped by either thread.
                queue.emplace_back(i, r);
                queue.emplace_back(i + 1, window);
            }
            ready.notify_one();
            if (!churn(rng)) ++bad;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the consumer cannot test the condition and fall asleep between
        // the change and the notification.
        done = true;
        ready.notify_one();
    });
    std::thread consumer([&] {
        std::mt19937 rng(2);
        for (;;) {
            std::pair<std::uint32_t, CPacketReader> item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return done || !queue.empty(); });
                // done alone does not end the loop: the wait can return with done set and packets
                // left, and these are still checked and dropped first.
                if (queue.empty()) break;
                item = std::move(queue.front());
                queue.pop_front();
            }
            CPacketReader& r = item.second;
            if (r.GetLength() && r.ReadBits(32) != item.first) ++bad;
            if (!churn(rng)) ++bad;
        }
    });
    producer.join();
    consumer.join();

    EXPECT_EQ(bad.load(), 0u);
    // Both threads have ended and the queue is empty, so the counters stand still and the numbers
    // must match those from the start.
    const PacketPoolStats stats = packet_GetPoolStats();
    EXPECT_EQ(stats.dataCreated - stats.dataFree, inUse);
    EXPECT_EQ(stats.chunksCreated - stats.chunksFree, chunksInUse);
    EXPECT_EQ(stats.dataFreeWalked, stats.dataFree);
    EXPECT_EQ(stats.chunksFreeWalked, stats.chunksFree);
}

}  // namespace
