// Time. Everything reads one monotonic clock, counted in nanoseconds, which
// tests may replace. The performance counter is that clock itself, so its
// frequency is 10^9 per second.
#pragma once

#include <cstdint>

// Nanoseconds of a monotonic clock; any origin.
using OsClockSource = std::uint64_t (*)();

// Replaces the clock (null puts the system's monotonic clock back). Call
// os_InitTimer afterwards to restart the millisecond count on the new clock.
void os_SetClockSource(OsClockSource source);

// Stores the start time (the millisecond count starts at 0 here) and the
// counter factors. Called once before the first time query, and again by
// tests; the first query does it when nobody did.
void os_InitTimer();
// Milliseconds since the start time; wraps at 32 bits.
std::uint32_t os_GetTimeMS();
// Milliseconds since the start time times 0.001.
float os_GetTimeSeconds();
// The performance counter.
std::uint64_t os_GetPerfCounter();
// Seconds from counter value a to counter value b, the difference taken as
// an unsigned 64-bit count (so it wraps).
double os_GetPerfCounterDelta(std::uint64_t a, std::uint64_t b);
