#include "core/base/rt_rand.h"

#include <atomic>

namespace {

// Main-thread use only, as the runtime's was; atomic so that a stray draw
// from another thread is not a data race.
std::atomic<std::uint32_t> g_state{kRtRandFirstSeed};
std::atomic<RtRandSource> g_source{nullptr};

}  // namespace

std::int32_t rt_rand() {
    if (const RtRandSource source = g_source.load()) {
        const std::int32_t value = source();
        return value < 0 ? 0 : (value > kRtRandMax ? kRtRandMax : value);
    }
    const std::uint32_t next = rt_NextRandState(g_state.load(std::memory_order_relaxed));
    g_state.store(next, std::memory_order_relaxed);
    return rt_RandOutput(next);
}

void rt_srand(std::uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

RtRandSource rt_SetRandSource(RtRandSource source) { return g_source.exchange(source); }
