// The runtime library's sequence: its well-known first values, its range and
// reseeding.
#include <gtest/gtest.h>

#include "core/base/rt_rand.h"

// The generator keeps its state between calls, so each test seeds it first and does not depend on
// the tests before it.
TEST(RtRand, SeedOneGivesTheRuntimeLibrarysFirstValues) {
    rt_srand(1);
    const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (const std::int32_t value : expected) EXPECT_EQ(rt_rand(), value);
}

TEST(RtRand, StaysInRangeAndReseedingRepeatsTheSequence) {
    rt_srand(42);
    std::int32_t first[64];
    for (std::int32_t& value : first) {
        value = rt_rand();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, kRtRandMax);
    }
    rt_srand(42);
    for (const std::int32_t value : first) EXPECT_EQ(rt_rand(), value);
}

TEST(RtRand, ATestSourceReplacesTheSequenceAndIsClamped) {
    rt_srand(7);
    // Works out the first value after seed 7 without drawing it from the sequence.
    const std::int32_t next = rt_RandOutput(rt_NextRandState(7));
    const RtRandSource before = rt_SetRandSource([] { return 99999; });
    EXPECT_EQ(rt_rand(), kRtRandMax);
    rt_SetRandSource(before);
    // Still the first value of seed 7: the call answered by the replacement source did not advance
    // the stored state.
    EXPECT_EQ(rt_rand(), next);
}
