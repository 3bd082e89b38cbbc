/*
 * Counts SIGINT and SIGTERM in an atomic that the message pump empties, so the close itself
 * happens outside the handler.
 */
#include "core/startup/close_signals.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> g_closeRequests{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnCloseSignal(int) { g_closeRequests.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void sys_InstallCloseSignals() {
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once; the next signal takes the default action.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Reading and zeroing are one step, so no signal is lost between them; two signals give one true.
bool sys_TakeCloseSignal() { return g_closeRequests.exchange(0, std::memory_order_relaxed) != 0; }
