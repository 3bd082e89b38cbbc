/*
 * Derives the engine's times from one replaceable nanosecond clock. The millisecond count
 * subtracts a stored start time, which the first query sets if os_InitTimer was not called; the
 * performance counter returns the raw clock and needs no start.
 */
#include "core/os/os_time.h"

#include <time.h>

#include <atomic>

namespace {

constexpr std::uint64_t kCounterFrequency = 1'000'000'000;
constexpr std::uint64_t kNanosPerMilli = 1'000'000;
constexpr double kSecondsPerCount = 1.0 / static_cast<double>(kCounterFrequency);

std::uint64_t SystemClock() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * kCounterFrequency +
           static_cast<std::uint64_t>(now.tv_nsec);
}

struct TimerBase {
    std::atomic<OsClockSource> clock{&SystemClock};
    std::atomic<std::uint64_t> startMs{0};
    std::atomic<bool> started{false};
};

TimerBase& Base() {
    static TimerBase base;
    return base;
}

std::uint64_t NowMs(const TimerBase& base) { return base.clock.load()() / kNanosPerMilli; }

TimerBase& StartedBase() {
    TimerBase& base = Base();
    // The acquire pairs with the release in os_InitTimer: a thread that sees started set also sees
    // the start time stored before it.
    if (!base.started.load(std::memory_order_acquire)) os_InitTimer();
    return base;
}

}  // namespace

void os_SetClockSource(OsClockSource source) { Base().clock.store(source ? source : &SystemClock); }

void os_InitTimer() {
    TimerBase& base = Base();
    base.startMs.store(NowMs(base));
    base.started.store(true, std::memory_order_release);
}

std::uint32_t os_GetTimeMS() {
    const TimerBase& base = StartedBase();
    // Both readings are cut to whole milliseconds before the subtraction, so a start at 1,999,999
    // ns and a query at 2,000,000 ns give 1. The cast to 32 bits wraps after about 49.7 days.
    return static_cast<std::uint32_t>(NowMs(base) - base.startMs.load());
}

float os_GetTimeSeconds() { return static_cast<float>(static_cast<double>(os_GetTimeMS()) * 0.001); }

std::uint64_t os_GetPerfCounter() { return Base().clock.load()(); }

double os_GetPerfCounterDelta(std::uint64_t a, std::uint64_t b) {
    return static_cast<double>(b - a) * kSecondsPerCount;
}
