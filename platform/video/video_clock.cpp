/*
 * Gives milliseconds from the steady clock, or a fixed value while the test clock is on.
 */
#include "platform/video/video_clock.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> gTestClock{false};
std::atomic<std::uint64_t> gTestMs{0};

}  // namespace

std::uint64_t video_NowMs() {
    if (gTestClock.load(std::memory_order_acquire)) return gTestMs.load(std::memory_order_relaxed);
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void video_SetTestClock(bool use, std::uint64_t milliseconds) {
    // Stored before the flag's release, so a reader that sees the flag set also sees this value.
    gTestMs.store(milliseconds, std::memory_order_relaxed);
    gTestClock.store(use, std::memory_order_release);
}
