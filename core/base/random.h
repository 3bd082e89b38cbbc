// Seedable pseudo-random numbers (SplitMix64). The same seed always gives
// the same sequence, so simulated packet loss and the like can be replayed.
//
// One engine-wide generator serves code that just wants a random number
// ("DropRate", random ports); it is lock-free and may be drawn from any
// thread. Code that needs its own reproducible stream keeps a CRandom.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kRandomDefaultSeed = 1;

class CRandom {
public:
    explicit CRandom(std::uint64_t seed = kRandomDefaultSeed) : state_(seed) {}

    void Seed(std::uint64_t seed) { state_ = seed; }
    std::uint64_t Next64();
    // The high half of Next64: the better-mixed bits.
    std::uint32_t Next() { return static_cast<std::uint32_t>(Next64() >> 32); }
    // Uniform in [0, bound); 0 for bound 0.
    std::uint32_t NextBelow(std::uint32_t bound);
    // Uniform in [0, 1), 53 bits.
    double NextUnit();

private:
    std::uint64_t state_;
};

// The engine-wide generator, seeded with kRandomDefaultSeed at start-up.
void rnd_Seed(std::uint64_t seed);
std::uint64_t rnd_Next64();
std::uint32_t rnd_Next();
std::uint32_t rnd_NextBelow(std::uint32_t bound);
double rnd_NextUnit();
