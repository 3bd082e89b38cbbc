#include "core/base/random.h"

#include <atomic>

namespace {

constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

constexpr std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Lemire's multiply-and-shift with rejection of the biased low products.
template <class Source>
std::uint32_t Below(std::uint32_t bound, Source&& next) {
    if (bound == 0) return 0;
    std::uint64_t product = std::uint64_t{next()} * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = std::uint64_t{next()} * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

constexpr double ToUnit(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// SplitMix64 advances its state by a constant, so one atomic add is a whole
// step: two threads drawing at once each get a distinct value.
constinit std::atomic<std::uint64_t> g_engineState{kRandomDefaultSeed};

}  // namespace

std::uint64_t CRandom::Next64() {
    state_ += kGamma;
    return Mix(state_);
}

std::uint32_t CRandom::NextBelow(std::uint32_t bound) {
    return Below(bound, [this] { return Next(); });
}

double CRandom::NextUnit() { return ToUnit(Next64()); }

void rnd_Seed(std::uint64_t seed) { g_engineState.store(seed, std::memory_order_relaxed); }

std::uint64_t rnd_Next64() { return Mix(g_engineState.fetch_add(kGamma, std::memory_order_relaxed) + kGamma); }

std::uint32_t rnd_Next() { return static_cast<std::uint32_t>(rnd_Next64() >> 32); }

std::uint32_t rnd_NextBelow(std::uint32_t bound) { return Below(bound, [] { return rnd_Next(); }); }

double rnd_NextUnit() { return ToUnit(rnd_Next64()); }
