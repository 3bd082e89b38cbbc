#include "core/os/event.h"

#include <chrono>

CEvent::CEvent(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}

CEvent::~CEvent() = default;

void CEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    if (manualReset_) {
        signal_.notify_all();
    } else {
        signal_.notify_one();
    }
}

void CEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

std::uint32_t CEvent::Wait(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto isSet = [this] { return set_; };
    if (timeoutMs == QV_INFINITE) {
        signal_.wait(lock, isSet);
    } else if (timeoutMs == 0) {
        // A poll: a timed wait that has already expired still sleeps for
        // the timer's slack, which adds up in a loop that polls.
        if (!set_) return kWaitTimeout;
    } else if (!signal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return kWaitTimeout;
    }
    if (!manualReset_) set_ = false;
    return kWaitSignalled;
}

bool CEvent::Poll() { return Wait(0) == kWaitSignalled; }
