/*
 * The tests compare CRandom, which carries its own state, with the rnd_ functions, which draw from
 * one sequence shared by the callers. A test that uses the rnd_ functions seeds them first, so its
 * result does not depend on what ran before. A CRandom with the same seed serves as the reference
 * for the shared sequence.
 */
#include "core/base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

// Published SplitMix64 outputs for seed 0.
TEST(Random, MatchesTheReferenceSequence) {
    CRandom random(0);
    EXPECT_EQ(random.Next64(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(random.Next64(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(random.Next64(), 0x06C45D188009454Full);
}

TEST(Random, EngineGeneratorReplaysAfterReseeding) {
    rnd_Seed(1234);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 8; ++i) first.push_back(rnd_Next());
    rnd_Seed(1234);
    CRandom twin(1234);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rnd_Next(), first[i]);
        EXPECT_EQ(twin.Next(), first[i]);
    }
}

TEST(Random, BelowStaysInRangeAndReachesEveryValue) {
    CRandom random(7);
    // No number is below 0, so that limit yields 0 instead of failing.
    EXPECT_EQ(random.NextBelow(0), 0u);
    EXPECT_EQ(random.NextBelow(1), 0u);
    std::array<int, 6> seen{};
    for (int i = 0; i < 6000; ++i) {
        const std::uint32_t v = random.NextBelow(6);
        ASSERT_LT(v, 6u);
        ++seen[v];
    }
    // Roughly uniform: each face near 1000.
    for (const int count : seen) {
        EXPECT_GT(count, 850);
        EXPECT_LT(count, 1150);
    }
    for (int i = 0; i < 1000; ++i) ASSERT_LT(random.NextBelow(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(Random, UnitIsHalfOpen) {
    rnd_Seed(99);
    // Both start at the wrong end of the range, so the first draws replace them.
    double low = 1.0;
    double high = 0.0;
    for (int i = 0; i < 100000; ++i) {
        const double u = rnd_NextUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        low = std::min(low, u);
        high = std::max(high, u);
    }
    EXPECT_LT(low, 0.001);
    EXPECT_GT(high, 0.999);
}

// Two threads drawing at once never get the same step of the sequence.
TEST(RandomThreads, ConcurrentDrawsAreDistinctSteps) {
    rnd_Seed(5);
    constexpr int kDraws = 20000;
    // Each thread fills a vector of its own, which leaves the generator as the only shared state.
    std::vector<std::uint64_t> a(kDraws), b(kDraws);
    std::thread first([&] {
        for (auto& v : a) v = rnd_Next64();
    });
    std::thread second([&] {
        for (auto& v : b) v = rnd_Next64();
    });
    first.join();
    second.join();
    std::set<std::uint64_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // The set drops duplicates, so 40000 entries remain only if no value was drawn twice.
    EXPECT_EQ(all.size(), std::size_t{2 * kDraws});
    // Together they are exactly the first 2 x kDraws values of the sequence.
    CRandom replay(5);
    for (int i = 0; i < 2 * kDraws; ++i) ASSERT_EQ(all.count(replay.Next64()), 1u);
}
