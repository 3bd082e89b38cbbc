/*
 * Runs one function on a system thread and hands its result back through a heap block that both
 * threads use. Run fills the block and signals; Join waits on the signal, joins, copies the exit
 * code and frees the block. Start and Join belong to the owning thread.
 */
#include "core/os/thread.h"

#include <chrono>
#include <new>
#include <system_error>

#include "core/memory/sys_memory.h"

void CThread::Run(Function function, void* argument, Shared* shared) {
    // Stays 1 when the function runs out of memory instead of returning.
    std::uint32_t result = 1;
    try {
        result = function(argument);
    } catch (const std::bad_alloc&) {
        // The main loop sees the flag and shuts down; this thread just ends.
        if (!sys_IsOutOfMemoryExitArmed()) sys_OutOfMemory();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->exitCode = result;
    shared->done = true;
    shared->ended.notify_all();
}

bool CThread::Start(Function function, void* argument) {
    if (thread_.joinable() || !function) return false;
    auto* shared = new (std::nothrow) Shared;
    if (!shared) return false;
    try {
        thread_ = std::thread(&CThread::Run, function, argument, shared);
    } catch (const std::system_error&) {
        // No thread took the block over, so it is freed here.
        delete shared;
        return false;
    }
    shared_ = shared;
    return true;
}

bool CThread::Join() {
    if (!thread_.joinable()) return true;
    // A thread cannot wait for its own end.
    if (thread_.get_id() == std::this_thread::get_id()) return false;
    bool inTime;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        inTime = shared_->ended.wait_for(lock, std::chrono::milliseconds(kJoinLimitMs),
                                         [this] { return shared_->done; });
    }
    // The timed wait only measures lateness. The block may be freed only after this join, because
    // Run still uses its mutex while it signals.
    thread_.join();
    exitCode_ = shared_->exitCode;
    delete shared_;
    shared_ = nullptr;
    return inTime;
}

bool CThread::IsRunning() const { return thread_.joinable(); }

CThread::~CThread() { Join(); }
