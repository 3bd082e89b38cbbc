// The client interface's performance query: the processor's clock measured
// against the millisecond clock, the machine's memory and processors, the
// graphics device's shader versions and memory, and its fill rates.
#pragma once

#include <cstdint>

#include "qv_performance_stats.h"
#include "qv_result.h"

// What the clock measurement reads; tests put their own in.
struct PerformanceClock {
    std::uint64_t (*readCounter)() = nullptr;
    std::uint32_t (*nowMs)() = nullptr;
    void (*sleepMs)(std::uint32_t ms) = nullptr;
};

// Null puts the machine's clocks back.
void cl_SetPerformanceClock(const PerformanceClock* clock);

// Quick mode skips the clock measurement (about 250 ms of sleeping) and the
// fill rates. QV_ERROR for a null record; QV_UNSUPPORTED when the device or
// the fill-rate measure cannot be had (the fields found so far are kept).
QVResult cl_QueryPerformanceStats(PerformanceStats* stats, bool quick);
// The geometric mean of the rounds' tick rates, in GHz; a round that took
// no time counts as rate 0.
float cl_MeasureCpuGHz(const PerformanceClock& clock);
