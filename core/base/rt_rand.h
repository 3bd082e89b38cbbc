// The runtime library's random numbers as the engine's original code used
// them: 0..32767, one sequence for the main thread, reseeded by rt_srand.
// Tests put a source of their own in its place.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kRtRandMax = 32767;

std::int32_t rt_rand();
void rt_srand(std::uint32_t seed);

using RtRandSource = std::int32_t (*)();
// Null restores the seeded sequence; returns the source before.
RtRandSource rt_SetRandSource(RtRandSource source);
