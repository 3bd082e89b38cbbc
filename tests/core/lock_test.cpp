#include <gtest/gtest.h>

#include <thread>

#include "core/os/lock.h"

TEST(CriticalSection, IsRecursive) {
    CCriticalSection section;
    CScopedLock outer(section);
    CScopedLock inner(section);
    SUCCEED();
}

TEST(CriticalSectionThreads, ExcludesOtherThreads) {
    CCriticalSection section;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            CScopedLock lock(section);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 200000);
}
