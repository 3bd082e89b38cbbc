// The clock the module's drivers tell as their time: the engine's, once it
// handed one over (SoundSysSetClock), else the monotonic clock.
#pragma once

#include <cstdint>

#include "qv_sound_sys.h"

namespace snddrv {

// Null puts the monotonic clock back.
void SetClock(SoundSysClockFn clock);
// Milliseconds, any origin, wrapping at 32 bits; safe on any thread.
std::uint32_t ClockMs();

}  // namespace snddrv
