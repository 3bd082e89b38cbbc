// A clock that stands still until stepped, so that a whole process can run
// with the same frame times on every run. Waits inside a step see no time
// pass: only what the main loop steps moves it.
#pragma once

#include <cstdint>

// The environment variable that puts the engine on the stepped clock: the
// milliseconds each main-loop pass adds.
inline constexpr const char* kFixedFrameEnvVar = "QV_FIXED_FRAME_MS";
inline constexpr std::uint32_t kFixedFrameMaxMs = 1000;

// Whole milliseconds from 1 to kFixedFrameMaxMs, digits only.
bool os_ParseFixedFrameMs(const char* text, std::uint32_t* stepMs);

// Puts every time query on the stepped clock, starting at the system
// clock's present reading, and restarts the millisecond count.
void os_StartSteppedClock(std::uint32_t stepMs);
// Adds one step; nothing while the clock is not started.
void os_StepClock();
// Back to the system clock.
void os_StopSteppedClock();
bool os_IsSteppedClockOn();
