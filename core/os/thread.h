// A system thread running one function. A thread is never abandoned while it
// runs: Join waits for it to end, however long that takes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CThread {
public:
    using Function = std::uint32_t (*)(void* argument);
    // How long Join waits before it counts the thread as late.
    static constexpr std::uint32_t kJoinLimitMs = 1000;

    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts a thread that returns function(argument). False when a thread
    // is already running here (Join it first) or none can be started.
    virtual bool Start(Function function, void* argument);
    // Waits for the thread to end. True when it ended within kJoinLimitMs;
    // false when it took longer (it has ended all the same when Join
    // returns). True at once when no thread was started; false, doing
    // nothing, when called on the thread itself.
    virtual bool Join();
    // True between Start and Join.
    virtual bool IsRunning() const;
    // Joins a thread still running.
    virtual ~CThread();

    // What the last joined thread's function returned.
    std::uint32_t GetExitCode() const { return exitCode_; }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::uint32_t exitCode = 0;
    };

    static void Run(Function function, void* argument, Shared* shared);

    std::thread thread_;
    Shared* shared_ = nullptr;
    std::uint32_t exitCode_ = 0;
};
