// The game's seconds for a tracker update as the whole milliseconds the
// trackers advance by.
#pragma once

#include <cstdint>

// False for a negative, non-finite or too large time (no u32 of
// milliseconds holds it); else the time in whole milliseconds, truncated.
bool model_SecondsToWholeMs(float seconds, std::uint32_t& milliseconds);
