// The video module's clock in milliseconds: monotonic, or a value a test sets.
#pragma once

#include <cstdint>

std::uint64_t video_NowMs();
void video_SetTestClock(bool use, std::uint64_t milliseconds);
