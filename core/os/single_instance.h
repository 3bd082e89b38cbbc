// One engine per user at a time. The first instance holds an exclusive lock
// on a file in the runtime folder ($XDG_RUNTIME_DIR, else the temporary
// folder with the user id in the name) and, once its main window exists,
// listens on a local socket. A later instance finds the lock taken, asks the
// first to restore and raise its window, and exits with 0; when the first
// has no window yet, the later one exits with 0 and does nothing else.
#pragma once

#include <cstdint>
#include <string>

enum class InstanceCheck {
    First,                 // this process holds the lock (or no lock could be had: run anyway)
    AnotherRaised,         // another instance was asked to raise its window
    AnotherWithoutWindow,  // another instance runs but has no window yet
};

class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance() { Release(); }
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    InstanceCheck Acquire();
    // Starts taking requests once the window exists; false when this process
    // does not hold the lock or the socket cannot be had.
    bool Listen();
    void StopListening();
    bool IsListening() const { return socket_ >= 0; }
    // The raise requests that arrived since the last call. Never blocks.
    std::uint32_t TakeRaiseRequests();
    // Stops listening and gives the lock up.
    void Release();

    bool HoldsLock() const { return lock_ >= 0; }
    const std::string& LockPath() const { return lockPath_; }

private:
    void ResolveNames();

    int lock_ = -1;
    int socket_ = -1;
    std::string lockPath_;
    std::string socketName_;  // abstract: no file, gone with the process
};

// The engine's own instance rule.
CSingleInstance& sys_GetSingleInstance();
