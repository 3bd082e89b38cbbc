// The engine's one lock type: recursive, as code re-enters locks it holds.
#pragma once

#include <mutex>

// Wraps a recursive mutex that one thread may lock repeatedly, each Lock needing its own Unlock;
// CScopedLock pairs the two by locking on construction and unlocking on destruction.
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    virtual ~CCriticalSection() = default;

    virtual void Lock() { mutex_.lock(); }
    virtual void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class CScopedLock {
public:
    explicit CScopedLock(CCriticalSection& section) : section_(section) { section_.Lock(); }
    ~CScopedLock() { section_.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    // A reference, so the section must outlive the guard.
    CCriticalSection& section_;
};
