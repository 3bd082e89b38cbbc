/*
 * Keeps an optional clock function in an atomic; a reading loads it once, so test and call use the
 * same pointer.
 */
#include "modules/sound_driver/driver_clock.h"

#include <atomic>

#include "platform/sound/sound_device.h"

namespace snddrv {
namespace {

std::atomic<SoundSysClockFn> g_clock{nullptr};

}  // namespace

void SetClock(SoundSysClockFn clock) { g_clock.store(clock); }

std::uint32_t ClockMs() {
    const SoundSysClockFn clock = g_clock.load();
    return clock ? clock() : snd::MonotonicMs();
}

}  // namespace snddrv
