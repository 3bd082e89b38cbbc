/*
 * Runs small functions on a CThread and checks starting, joining, exit codes and destruction. Most
 * tests share a Job between the two threads: the test holds the worker at an event, releases it,
 * and reads the results after the join. The Job therefore has to outlive the thread that uses it.
 */
#include "core/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "core/os/event.h"
#include "core/memory/sys_memory.h"

namespace {

struct Job {
    // StartsAgainAfterJoin sets this once and lets two runs through, so it must stay set after a
    // wait.
    CEvent go{true};
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    // Plain fields, not atomics: the tests write them before the start or the event, while no
    // worker is reading them.
    std::uint32_t result = 0;
    std::uint32_t holdMs = 0;
};

std::uint32_t RunJob(void* argument) {
    auto* job = static_cast<Job*>(argument);
    job->go.Wait(QV_INFINITE);
    if (job->holdMs) std::this_thread::sleep_for(std::chrono::milliseconds(job->holdMs));
    ++job->runs;
    // Set last, after the hold, so a true value means the function had nothing left to do but
    // return.
    job->finished = true;
    return job->result;
}

std::uint32_t RunOutOfMemory(void*) { throw std::bad_alloc(); }

TEST(CThreadThreads, RunsTheFunctionAndJoinsIt) {
    Job job;
    job.result = 17;
    CThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Join());  // nothing to join
    ASSERT_TRUE(thread.Start(&RunJob, &job));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(&RunJob, &job));  // one thread at a time
    job.go.Set();
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(thread.GetExitCode(), 17u);
    EXPECT_FALSE(thread.Start(nullptr, nullptr));
}

TEST(CThreadThreads, StartsAgainAfterJoin) {
    Job job;
    job.go.Set();
    CThread thread;
    ASSERT_TRUE(thread.Start(&RunJob, &job));
    thread.Join();
    job.result = 3;
    ASSERT_TRUE(thread.Start(&RunJob, &job));
    thread.Join();
    EXPECT_EQ(job.runs, 2);
    EXPECT_EQ(thread.GetExitCode(), 3u);
}

TEST(CThreadThreads, ALateThreadIsWaitedForNotAbandoned) {
    Job job;
    // Holds the worker 300 ms past the join limit, so Join has to report lateness and still wait
    // for the end.
    job.holdMs = CThread::kJoinLimitMs + 300;
    job.go.Set();
    CThread thread;
    ASSERT_TRUE(thread.Start(&RunJob, &job));
    EXPECT_FALSE(thread.Join());  // past the limit...
    EXPECT_TRUE(job.finished);    // ...but it ended before Join returned
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CThreadThreads, DestructorJoinsARunningThread) {
    Job job;
    {
        CThread thread;
        ASSERT_TRUE(thread.Start(&RunJob, &job));
        job.go.Set();
    }
    EXPECT_TRUE(job.finished);
}

// The std::bad_alloc is stopped inside the thread's own start code: it becomes exit code 1 and the
// out-of-memory flag instead of ending the program.
TEST(CThreadThreads, OutOfMemoryEndsOnlyTheThread) {
    sys_ClearOutOfMemory();
    CThread thread;
    ASSERT_TRUE(thread.Start(&RunOutOfMemory, nullptr));
    thread.Join();
    EXPECT_EQ(thread.GetExitCode(), 1u);
    EXPECT_TRUE(sys_IsOutOfMemory());
    sys_ClearOutOfMemory();
}

}  // namespace
