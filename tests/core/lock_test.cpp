/*
 * Checks that CCriticalSection lets its owner in again and keeps other threads out until the last
 * unlock. One test reads the order of entry from a log of steps, the other counts with two threads
 * at once. Both join their threads before reading the result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/os/event.h"
#include "core/os/lock.h"

namespace {

// Has a mutex of its own, so the log stays sound even if the section under test lets two threads
// in.
class StepLog {
public:
    void Add(const char* step) {
        std::lock_guard<std::mutex> guard(mutex_);
        steps_.emplace_back(step);
    }
    std::vector<std::string> Steps() {
        std::lock_guard<std::mutex> guard(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> steps_;
};

}  // namespace

// The owner enters twice without blocking itself, and another thread gets
// in only after both unlocks, never between them.
TEST(CriticalSectionThreads, IsRecursive) {
    CCriticalSection section;
    StepLog log;
    CEvent otherWaiting(true);
    section.Lock();
    section.Lock();
    log.Add("owner in twice");
    std::thread other([&] {
        otherWaiting.Set();
        section.Lock();
        log.Add("other in");
        section.Unlock();
    });
    ASSERT_EQ(otherWaiting.Wait(QV_INFINITE), CEvent::kWaitSignalled);
    section.Unlock();
    log.Add("owner unlocked once");
    // Room for the other thread to get in, were one unlock enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Logged while the section is still held; after the unlock, "other in" could come first.
    log.Add("owner unlocks the last time");
    section.Unlock();
    other.join();
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{"owner in twice", "owner unlocked once",
                                                     "owner unlocks the last time", "other in"}));
}

TEST(CriticalSectionThreads, ExcludesOtherThreads) {
    CCriticalSection section;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            CScopedLock lock(section);
            // A plain long: if both threads got in together, updates could be lost and the sum
            // fall short of 2 x 100000.
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}
