#include "core/os/close_signals.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<int> g_closeRequests{0};
// Monotonic time of the first close signal in ms; 0 while none came.
std::atomic<std::int64_t> g_firstSignalMs{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free state");
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the signal handler needs lock-free state");

// A repeat within this time is the same request delivered twice (a signal to
// the process and to its group, as timeout(1) and service managers send).
constexpr std::int64_t kRepeatIsSameRequestMs = 1000;

std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;
}

void OnCloseSignal(int signal) {
    const std::int64_t now = MonotonicMs();
    std::int64_t first = 0;
    if (!g_firstSignalMs.compare_exchange_strong(first, now, std::memory_order_relaxed) &&
        now - first >= kRepeatIsSameRequestMs) {
        // The orderly shutdown hangs: end the process the signal's default way.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    g_closeRequests.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void sys_InstallCloseSignals() {
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool sys_TakeCloseSignal() { return g_closeRequests.exchange(0, std::memory_order_relaxed) != 0; }

bool sys_IsClosePending() { return g_closeRequests.load(std::memory_order_relaxed) != 0; }
