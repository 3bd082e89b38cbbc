/*
 * Replaces the engine's clock with a number that moves only when os_StepClock adds to it. Starting
 * stores the time and the step, then installs the clock and restarts the millisecond count; a step
 * of 0 stands for "off". With a step of 16, three calls of os_StepClock make os_GetTimeMS return
 * 48.
 */
#include "core/os/stepped_clock.h"

#include <time.h>

#include <atomic>

#include "core/os/os_time.h"

namespace {

constexpr std::uint64_t kNanosPerMilli = 1'000'000;

std::atomic<std::uint64_t> g_nowNs{0};
std::atomic<std::uint64_t> g_stepNs{0};

std::uint64_t SteppedNow() { return g_nowNs.load(std::memory_order_acquire); }

std::uint64_t SystemNow() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

bool os_ParseFixedFrameMs(const char* text, std::uint32_t* stepMs) {
    if (!text || !*text || !stepMs) return false;
    std::uint32_t value = 0;
    for (const char* at = text; *at; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*at - '0');
        // Tested after each digit, so value never exceeds 10009 and cannot overflow however long
        // the text is. Leading zeros pass: "0016" gives 16.
        if (value > kFixedFrameMaxMs) return false;
    }
    if (value == 0) return false;
    *stepMs = value;
    return true;
}

void os_StartSteppedClock(std::uint32_t stepMs) {
    // The time is set before the clock is installed, so no query sees an old value, and
    // os_InitTimer comes last to take its start from the new clock.
    g_nowNs.store(SystemNow(), std::memory_order_release);
    g_stepNs.store(static_cast<std::uint64_t>(stepMs) * kNanosPerMilli, std::memory_order_release);
    os_SetClockSource(&SteppedNow);
    os_InitTimer();
}

void os_StepClock() {
    const std::uint64_t step = g_stepNs.load(std::memory_order_acquire);
    if (step) g_nowNs.fetch_add(step, std::memory_order_acq_rel);
}

void os_StopSteppedClock() {
    // The exchange lets only one caller restore the system clock, and a stop without a start
    // leaves the present source alone.
    if (!g_stepNs.exchange(0, std::memory_order_acq_rel)) return;
    os_SetClockSource(nullptr);
}

bool os_IsSteppedClockOn() { return g_stepNs.load(std::memory_order_acquire) != 0; }
