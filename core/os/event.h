// A wake-up signal between threads, reset by hand (manual) or by the one wait
// that it releases (automatic).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A wait that never times out.
inline constexpr std::uint32_t QV_INFINITE = 0xFFFFFFFFu;

class CEvent {
public:
    enum : std::uint32_t { kWaitSignalled = 0, kWaitTimeout = 1 };

    explicit CEvent(bool manualReset, bool initiallySet = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Manual reset: releases every waiter, now and later, until Reset.
    // Automatic reset: releases one waiter, now or the next to come.
    virtual void Set();
    virtual void Reset();
    // kWaitSignalled or kWaitTimeout; QV_INFINITE waits without limit. A
    // released wait clears an automatic-reset event.
    virtual std::uint32_t Wait(std::uint32_t timeoutMs);
    // Signalled now (a wait of 0 ms, so it clears an automatic-reset event).
    virtual bool Poll();
    virtual ~CEvent();

    bool IsManualReset() const { return manualReset_; }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    const bool manualReset_;
    bool set_;
};
