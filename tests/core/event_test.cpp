/*
 * Exercises an event in its two modes, first on one thread and then with blocked waiters. A manual
 * event lets waits through until Reset, while an automatic one is used up by the first Wait or
 * Poll that succeeds. The threaded tests do not depend on whether a waiter blocks before or after
 * Set, because a signal nobody has taken stays pending.
 */
#include "core/os/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CEvent, ManualResetStaysSetUntilReset) {
    CEvent event(true);
    EXPECT_TRUE(event.IsManualReset());
    EXPECT_FALSE(event.Poll());
    event.Set();
    EXPECT_EQ(event.Wait(0), CEvent::kWaitSignalled);
    EXPECT_EQ(event.Wait(10), CEvent::kWaitSignalled);
    EXPECT_TRUE(event.Poll());
    event.Reset();
    EXPECT_FALSE(event.Poll());
    EXPECT_EQ(event.Wait(20), CEvent::kWaitTimeout);
}

TEST(CEvent, AutomaticResetReleasesOneWait) {
    CEvent event(false);
    event.Set();
    event.Set();  // not counted: still one release
    EXPECT_EQ(event.Wait(0), CEvent::kWaitSignalled);
    EXPECT_EQ(event.Wait(0), CEvent::kWaitTimeout);
    event.Set();
    // Poll takes the signal of an automatic event just as Wait does, so the second Poll finds
    // nothing.
    EXPECT_TRUE(event.Poll());
    EXPECT_FALSE(event.Poll());
    event.Set();
    // Reset withdraws a release that no wait has taken yet.
    event.Reset();
    EXPECT_EQ(event.Wait(10), CEvent::kWaitTimeout);
}

TEST(CEvent, CanStartSet) {
    CEvent manual(true, true);
    CEvent automatic(false, true);
    EXPECT_TRUE(manual.Poll());
    EXPECT_TRUE(manual.Poll());
    EXPECT_TRUE(automatic.Poll());
    EXPECT_FALSE(automatic.Poll());
}

TEST(CEventThreads, InfiniteWaitEndsWhenSet) {
    CEvent event(false);
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        EXPECT_EQ(event.Wait(QV_INFINITE), CEvent::kWaitSignalled);
        released = true;
    });
    event.Set();
    // Joining first makes sure the waiter has stored its flag before it is read.
    waiter.join();
    EXPECT_TRUE(released);
}

TEST(CEventThreads, ManualResetReleasesEveryWaiter) {
    CEvent event(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(QV_INFINITE) == CEvent::kWaitSignalled) ++released;
        });
    }
    event.Set();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released, 3);
    EXPECT_TRUE(event.Poll());
}

TEST(CEventThreads, AutomaticResetReleasesOneWaiterPerSet) {
    CEvent event(false);
    // done is automatic, so one report satisfies one wait. The counter is raised before done is
    // set, so it is already up to date when the main thread wakes.
    CEvent done(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(QV_INFINITE) == CEvent::kWaitSignalled) {
                ++released;
                done.Set();
            }
        });
    }
    event.Set();
    ASSERT_EQ(done.Wait(5000), CEvent::kWaitSignalled);
    // The second waiter stays blocked: give it time to (wrongly) pass.
    EXPECT_EQ(done.Wait(100), CEvent::kWaitTimeout);
    EXPECT_EQ(released, 1);
    // The second waiter needs its own Set, or the join below would never return.
    event.Set();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(event.Poll());
}

}  // namespace
