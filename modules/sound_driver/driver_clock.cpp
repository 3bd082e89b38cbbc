#include "modules/sound_driver/driver_clock.h"

#include <atomic>
#include <chrono>

namespace snddrv {
namespace {

std::atomic<SoundSysClockFn> g_clock{nullptr};

std::uint32_t MonotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace

void SetClock(SoundSysClockFn clock) { g_clock.store(clock); }

std::uint32_t ClockMs() {
    const SoundSysClockFn clock = g_clock.load();
    return clock ? clock() : MonotonicMs();
}

}  // namespace snddrv
