// The state the resource loader thread shares with the main thread: the
// request queue, the completed list and the events that drive the thread.
//
// Locks (never two of them at once here): the queue lock guards the queue
// and the pending count; the completed lock guards the completed list; the
// type-list lock (in the manager) guards type look-ups. A resource bundle's
// reader may hold its bundle's lock while it takes the completed lock, never
// the other way round.
#pragma once

#include <cstdint>
#include <vector>

#include "core/os/event.h"
#include "core/os/lock.h"
#include "core/os/thread.h"
#include "files/resources/resource_table.h"

// What the loader needs of a resource bundle: its reader runs on the loader
// thread (or on the caller's without background loading) and hands every
// loaded member to CResourceMgr::HandOverBundleMember; the main thread marks
// each member loaded once it is attached to its resource.
class IResourceBundle {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool Load(IInStream* stream) = 0;
    virtual void MarkLoaded(const char* memberName, std::uint32_t memory) = 0;

protected:
    ~IResourceBundle() = default;
};

// An entry of the request queue and of the completed list:
// - a single resource: {its job, no bundle, the resource's own name string};
//   cancellation matches the name by identity;
// - a bundle to read: {no job, the bundle, an owned copy of its path};
// - a loaded bundle member: {its job, the bundle, the member's name in the
//   bundle's name table}.
struct ResourceRequest {
    CResourceLoadJob* job;
    IResourceBundle* bundle;
    const char* path;
};

// A first-in, first-out list that reuses its storage, so queueing allocates
// nothing once it has grown to its working size.
class CResourceRequestQueue {
public:
    explicit CResourceRequestQueue(std::size_t reserved) { items_.reserve(reserved); }

    bool Empty() const { return head_ == items_.size(); }
    std::size_t Size() const { return items_.size() - head_; }
    void Push(const ResourceRequest& request) { items_.push_back(request); }
    ResourceRequest PopFront();
    // The index of the first request that fn accepts, or Size().
    template <class Fn>
    std::size_t FindIf(Fn fn) const {
        for (std::size_t i = head_; i < items_.size(); ++i) {
            if (fn(items_[i])) return i - head_;
        }
        return Size();
    }
    const ResourceRequest& At(std::size_t index) const { return items_[head_ + index]; }
    void RemoveAt(std::size_t index);
    void Clear() {
        items_.clear();
        head_ = 0;
    }

private:
    std::vector<ResourceRequest> items_;
    std::size_t head_ = 0;
};

struct ResourceLoaderState {
    static constexpr std::size_t kReservedRequests = 128;
    static constexpr std::size_t kReservedDeferred = 16;

    bool initialised = false;
    bool background = false;
    CThread thread;

    CCriticalSection queueLock;
    CResourceRequestQueue queue{kReservedRequests};
    std::uint32_t pendingCount = 0;  // queued or being loaded

    CCriticalSection completedLock;
    std::vector<ResourceRequest> completed;

    // Jobs whose type would not free their data yet; main thread only.
    std::vector<CResourceLoadJob*> deferredFrees;

    CEvent work{true};  // set whenever a request is queued
    CEvent run{true};   // clear while paused
    CEvent quit{true};  // set to end the thread

    ResourceLoaderState() {
        completed.reserve(kReservedRequests);
        deferredFrees.reserve(kReservedDeferred);
    }
};
