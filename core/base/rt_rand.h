// The runtime library's random numbers as the engine's original code used
// them: 0..32767 from one process-wide linear congruential sequence
// (state * 214013 + 2531011, the output bits 16..30), reseeded by rt_srand.
// glibc's rand has another range and sequence, so the engine never calls it.
// Tests put a source of their own in its place.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kRtRandMax = 32767;
// The sequence's state before any rt_srand.
inline constexpr std::uint32_t kRtRandFirstSeed = 1;

std::int32_t rt_rand();
void rt_srand(std::uint32_t seed);

// One step of the sequence: the next state and its output.
constexpr std::uint32_t rt_NextRandState(std::uint32_t state) { return state * 214013u + 2531011u; }
constexpr std::int32_t rt_RandOutput(std::uint32_t state) { return static_cast<std::int32_t>((state >> 16) & 0x7FFFu); }

using RtRandSource = std::int32_t (*)();
// Null restores the seeded sequence; returns the source before.
RtRandSource rt_SetRandSource(RtRandSource source);
