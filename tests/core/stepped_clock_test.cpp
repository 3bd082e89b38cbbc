// The stepped clock: only a step moves it, by exactly the step, and the
// setting that asks for it takes whole milliseconds within range only.
#include <gtest/gtest.h>

#include "core/os/os_time.h"
#include "core/os/stepped_clock.h"

namespace {

TEST(SteppedClock, TakesOnlyWholeMillisecondsInRange) {
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {"16", true, 16},  {"1", true, 1},    {"1000", true, 1000}, {"0", false, 0},   {"1001", false, 0},
        {"", false, 0},    {"-5", false, 0},  {"16ms", false, 0},   {" 16", false, 0}, {"1.5", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t ms = 77;
        EXPECT_EQ(os_ParseFixedFrameMs(c.text, &ms), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(ms, c.valid ? c.ms : 77u) << '"' << c.text << '"';
    }
    std::uint32_t ms = 0;
    EXPECT_FALSE(os_ParseFixedFrameMs(nullptr, &ms));
}

TEST(SteppedClock, StandsStillBetweenStepsAndMovesByTheStep) {
    os_StartSteppedClock(16);
    ASSERT_TRUE(os_IsSteppedClockOn());
    EXPECT_EQ(os_GetTimeMS(), 0u);
    const std::uint64_t counter = os_GetPerfCounter();
    EXPECT_EQ(os_GetPerfCounter(), counter);
    for (int i = 0; i < 5; ++i) os_StepClock();
    EXPECT_EQ(os_GetTimeMS(), 80u);
    EXPECT_DOUBLE_EQ(os_GetPerfCounterDelta(counter, os_GetPerfCounter()), 0.080);

    os_StopSteppedClock();
    EXPECT_FALSE(os_IsSteppedClockOn());
    // Stepping a stopped clock does nothing; the system clock runs again.
    os_StepClock();
    const std::uint64_t before = os_GetPerfCounter();
    while (os_GetPerfCounter() == before) {
    }
    os_InitTimer();
}

}  // namespace
