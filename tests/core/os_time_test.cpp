/*
 * Tests the timer functions against a clock the test moves by hand, and the real clock for never
 * running backwards. FakeClock returns g_fakeNanos, which AdvanceMs raises, and os_InitTimer takes
 * the current value as the start.
 */
#include "core/os/os_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::uint64_t> g_fakeNanos{0};
std::uint64_t FakeClock() { return g_fakeNanos.load(); }

class FakeClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A start other than 0 shows that time is counted from os_InitTimer and not from the
        // clock's own zero.
        g_fakeNanos = 7'000'000'000ull;
        os_SetClockSource(&FakeClock);
        os_InitTimer();
    }
    void TearDown() override {
        // The real clock has to be back before the timer starts again, or the start would come
        // from the fake one.
        os_SetClockSource(nullptr);
        os_InitTimer();
    }
    static void AdvanceMs(std::uint64_t ms) { g_fakeNanos += ms * 1'000'000ull; }
};

TEST_F(FakeClockTest, MillisecondsCountFromTheStart) {
    EXPECT_EQ(os_GetTimeMS(), 0u);
    AdvanceMs(1500);
    g_fakeNanos += 999'999;  // a part of a millisecond does not count yet
    EXPECT_EQ(os_GetTimeMS(), 1500u);
    EXPECT_FLOAT_EQ(os_GetTimeSeconds(), 1.5f);
    os_InitTimer();
    EXPECT_EQ(os_GetTimeMS(), 0u);
}

TEST_F(FakeClockTest, MillisecondsWrapAt32Bits) {
    AdvanceMs(0xFFFFFFFFull);
    EXPECT_EQ(os_GetTimeMS(), 0xFFFFFFFFu);
    AdvanceMs(6);
    // The total is 2^32 + 5 milliseconds, which leaves 5 in 32 bits.
    EXPECT_EQ(os_GetTimeMS(), 5u);
}

TEST_F(FakeClockTest, PerfCounterIsTheClockInNanoseconds) {
    const std::uint64_t start = os_GetPerfCounter();
    AdvanceMs(250);
    const std::uint64_t end = os_GetPerfCounter();
    EXPECT_EQ(end - start, 250'000'000ull);
    EXPECT_DOUBLE_EQ(os_GetPerfCounterDelta(start, end), 0.25);
}

TEST(OsTime, PerfCounterDeltaWrapsAsUnsigned) {
    // From 2^64 - 10 to 5 is 15 steps across the wrap, each one nanosecond.
    EXPECT_DOUBLE_EQ(os_GetPerfCounterDelta(UINT64_MAX - 9, 5), 15e-9);
    EXPECT_DOUBLE_EQ(os_GetPerfCounterDelta(10, 10), 0.0);
}

TEST(OsTime, SystemClockIsMonotonic) {
    std::uint64_t lastCounter = os_GetPerfCounter();
    std::uint32_t lastMs = os_GetTimeMS();
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t counter = os_GetPerfCounter();
        const std::uint32_t ms = os_GetTimeMS();
        ASSERT_GE(counter, lastCounter);
        ASSERT_GE(ms, lastMs);
        lastCounter = counter;
        lastMs = ms;
    }
}

}  // namespace
