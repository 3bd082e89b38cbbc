#include "core/base/rt_rand.h"

#include "core/base/random.h"

namespace {

CRandom g_sequence;
RtRandSource g_source = nullptr;

}  // namespace

std::int32_t rt_rand() {
    if (g_source) {
        const std::int32_t value = g_source();
        return value < 0 ? 0 : (value > kRtRandMax ? kRtRandMax : value);
    }
    return static_cast<std::int32_t>(g_sequence.Next() >> 17);
}

void rt_srand(std::uint32_t seed) { g_sequence.Seed(seed); }

RtRandSource rt_SetRandSource(RtRandSource source) {
    const RtRandSource before = g_source;
    g_source = source;
    return before;
}
