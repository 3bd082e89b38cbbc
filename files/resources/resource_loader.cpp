// The background half of the resource manager: the loader thread, the
// hand-over of finished loads to the main thread, cancellation and shutdown.
#include <new>

#include "core/errors/error_report.h"
#include "core/os/os_system.h"
#include "core/base/strings.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"

// --- the request queue ------------------------------------------------------

ResourceRequest CResourceRequestQueue::PopFront() {
    // The queue must not be empty. Taking a request just advances head_, and the request is copied
    // because the clean-up below moves or drops the stored items.
    const ResourceRequest request = items_[head_++];
    if (head_ == items_.size()) {
        Clear();
    } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
        // Keeps the storage from creeping while the queue never runs dry.
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        // With 100 items stored, the 64th pop erases the 64 served ones and moves the 36 left to
        // the front, so counting starts at 0 again.
        head_ = 0;
    }
    return request;
}

// The index counts from the oldest waiting request, as in FindIf and At, and must be below Size().
// A reference obtained from At does not survive this call, so callers copy the request first.
void CResourceRequestQueue::RemoveAt(std::size_t index) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + index));
    if (head_ == items_.size()) Clear();
}

// --- jobs -------------------------------------------------------------------

CResourceLoadJob* CResourceMgr::MakeJob(IResourceType* type, IResourceLoadContext* context) {
    void* slot = jobPool_ ? jobPool_->Take() : nullptr;
    if (!slot) return nullptr;
    // The job holds its own references to the type and the context, so both last until ReleaseJob
    // even if the manager's context is replaced while the job waits.
    if (type) type->AddRef();
    if (context) context->AddRef();
    return new (slot) CResourceLoadJob{0, nullptr, type, context};
}

// Gives back the job and its two references but does not touch job->data: callers have to free or
// discard the data first, or know that it is null.
void CResourceMgr::ReleaseJob(CResourceLoadJob* job) {
    if (!job) return;
    if (job->type) job->type->Release();
    if (job->context) job->context->Release();
    jobPool_->Give(job);
}

// For data that Load returned but Finalize has not handled yet; finalised data goes through
// FreeJob. The data goes first, since Discard needs the type and context that ReleaseJob lets go.
void CResourceMgr::DiscardJob(CResourceLoadJob* job) {
    if (job->data) job->type->Discard(job->data, job->context);
    job->data = nullptr;
    ReleaseJob(job);
}

// For finalised data. It is freed at once if the type allows that; otherwise the whole job is
// parked, with its references, until FreeDeferredJobs finds the type ready.
void CResourceMgr::FreeJob(CResourceLoadJob* job) {
    if (!job) return;
    if (!job->data) {
        ReleaseJob(job);
    } else if (job->type->CanFreeNow(job->data)) {
        job->type->Free(job->data, job->context);
        job->data = nullptr;
        ReleaseJob(job);
    } else {
        loader_.deferredFrees.push_back(job);
    }
}

void CResourceMgr::FreeDeferredJobs() {
    // By index: a type's Free may defer further jobs, which join the end.
    std::vector<CResourceLoadJob*>& deferred = loader_.deferredFrees;
    std::size_t i = 0;
    while (i < deferred.size()) {
        CResourceLoadJob* job = deferred[i];
        if (!job->type->CanFreeNow(job->data)) {
            ++i;
            continue;
        }
        // Taken out of the list before Free runs, because Free may add to the list and shift its
        // contents. The index stays put, as the next job has moved into this place.
        deferred.erase(deferred.begin() + static_cast<std::ptrdiff_t>(i));
        job->type->Free(job->data, job->context);
        job->data = nullptr;
        ReleaseJob(job);
    }
}

// --- start and stop ---------------------------------------------------------

bool CResourceMgr::Init(bool background) {
    // A second Init fails until Term has run.
    if (loader_.initialised) return false;
    loader_.initialised = true;
    loader_.background = background;
    if (!background) return true;
    // An earlier Term leaves all three events set; a quit still set would end the new thread at
    // once.
    loader_.work.Reset();
    loader_.quit.Reset();
    loader_.run.Set();
    if (!loader_.thread.Start(&CResourceMgr::ResourceLoaderEntry, this)) {
        // Loading still works, on the caller's thread.
        loader_.background = false;
        sys_DebugPrint("Error: Unable to start the resource loader thread; resources load at once");
    }
    return true;
}

// The resource may be destroyed here. Callers hold a reference of their own or do not use it
// afterwards.
void CResourceMgr::ClearQueued(CResource* resource) {
    resource->flags_ &= static_cast<std::uint8_t>(~CResource::kFlagQueued);
    DestroyIfUnused(resource);
}

// A request that will never be finalised: its job goes, and the resource it
// named is treated as touched (the listener hears of it, AutoPrefetch marks
// it) before its queued flag is cleared.
void CResourceMgr::DropRequest(const ResourceRequest& request, bool loaded) {
    // Without a job this is a bundle still waiting to be read, which owns its path copy and one
    // bundle reference.
    if (!request.job) {
        mem_Free(const_cast<char*>(request.path));
        request.bundle->Release();
        return;
    }
    // Tells which list the request came from: a completed job may carry data, a queued one has
    // none yet.
    if (loaded) {
        DiscardJob(request.job);
    } else {
        ReleaseJob(request.job);
    }
    if (request.bundle) return;  // a bundle member: no resource is queued for it
    CResource* resource = GetResource(request.path);
    if (!resource) return;
    // Its queued flag is still set, so a prefetch here queues nothing.
    NoteTouched(resource);
    // The reference from GetResource keeps the resource alive through this call; the Release after
    // it may be the one that destroys it.
    ClearQueued(resource);
    resource->Release();
}

void CResourceMgr::Term() {
    if (loader_.thread.IsRunning()) {
        // Quit is set before the other two, so a thread woken from a pause or from waiting for
        // work finds it at its next check.
        loader_.quit.Set();
        loader_.run.Set();
        loader_.work.Set();
        // Without limit: the thread ends after the one Load in hand, and
        // everything below is state it could still be using.
        if (!loader_.thread.Join()) sys_DebugPrint("The resource loader took more than a second to stop");
    }
    // From here on loads asked for (by a listener, say) run at once.
    loader_.background = false;
    FreeDeferredJobs();

    // Requests are taken out under the lock and dropped after it is released, so no lock is held
    // while DropRequest calls the listener or a type.
    std::vector<ResourceRequest> requests;
    {
        CScopedLock guard(loader_.queueLock);
        requests.reserve(loader_.queue.Size());
        while (!loader_.queue.Empty()) requests.push_back(loader_.queue.PopFront());
        loader_.queue.Clear();
        loader_.pendingCount = 0;
    }
    for (const ResourceRequest& request : requests) DropRequest(request, false);

    requests.clear();
    {
        CScopedLock guard(loader_.completedLock);
        // The vector was emptied first, so the swap leaves the completed list empty. It also hands
        // over that vector's storage, hence the reserve.
        requests.swap(loader_.completed);
        loader_.completed.reserve(ResourceLoaderState::kReservedRequests);
    }
    for (const ResourceRequest& request : requests) DropRequest(request, true);

    // Follows the dropped requests, so the unloading done here has no queued loads left to cancel.
    DropAllPrefetches();
    loader_.initialised = false;
    // The context goes last, because a load that the listener asks for during the steps above
    // still needs it.
    SetLoadContext(nullptr);
}

// Takes effect between requests: a load in hand is finished first. Requests can still be queued
// during a pause, and FinalizeLoads still works through the completed list.
void CResourceMgr::PauseLoader(bool pause) {
    if (!loader_.background) return;
    if (pause) {
        loader_.run.Reset();
    } else {
        loader_.run.Set();
    }
}

bool CResourceMgr::IsLoaderPaused() { return loader_.background && !loader_.run.Poll(); }

// Zero means the thread has nothing left to load, yet finished loads may still be waiting for
// FinalizeLoads.
std::uint32_t CResourceMgr::GetPendingCount() {
    CScopedLock guard(loader_.queueLock);
    return loader_.pendingCount;
}

// --- the loader thread ------------------------------------------------------

std::uint32_t CResourceMgr::ResourceLoaderEntry(void* manager) {
    os_SetThreadName("ResourceLoader");
    return static_cast<CResourceMgr*>(manager)->LoaderThreadMain();
}

// The outer loop sleeps until work is signalled; the inner one then empties the queue. Returns 0
// when told to quit and 1 when a wait fails.
std::uint32_t CResourceMgr::LoaderThreadMain() {
    if (loader_.work.Wait(QV_INFINITE) != CEvent::kWaitSignalled) return 1;
    for (;;) {
        // Reset before the queue is looked at, so a request queued from now
        // on sets it again and is never missed.
        loader_.work.Reset();
        for (;;) {
            // Checked before each request, so a pause or a quit takes hold even with requests
            // still waiting.
            if (loader_.run.Wait(QV_INFINITE) != CEvent::kWaitSignalled) return 1;
            if (loader_.quit.Poll()) return 0;
            ResourceRequest request;
            {
                CScopedLock guard(loader_.queueLock);
                if (loader_.queue.Empty()) break;
                request = loader_.queue.PopFront();
            }
            // Runs without the queue lock, so the main thread can queue and cancel while a file is
            // being read.
            LoadRequest(request);
            CScopedLock guard(loader_.queueLock);
            --loader_.pendingCount;
        }
        if (loader_.work.Wait(QV_INFINITE) != CEvent::kWaitSignalled) return 1;
    }
}

// Loader thread: never touches a resource. The one named by a single request
// stays alive, with its name, while its queued flag is set.
void CResourceMgr::LoadRequest(const ResourceRequest& request) {
    IInStream* stream = GetFileMgr().OpenFile(request.path);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open resource file '%s'", request.path);
    } else if (request.bundle) {
        if (!request.bundle->Load(stream)) sys_DebugPrint("Error: Unable to fully load resource bundle '%s'", request.path);
    } else {
        CResourceLoadJob* job = request.job;
        // Null marks a failed load. The job is passed on all the same, as it is when the file did
        // not open.
        job->data = job->type->Load(stream, job->context);
        if (!job->data) sys_DebugPrint("Error: Unable to load resource '%s'", request.path);
    }
    SafeReleaseStream(&stream);
    if (request.bundle) {
        // A bundle request ends here, with the path copy and the reference that QueueBundleLoad
        // made. Its members reach the main thread separately, through HandOverBundleMember.
        mem_Free(const_cast<char*>(request.path));
        request.bundle->Release();
        return;
    }
    // Whatever the outcome: the main thread clears the queued flag.
    CScopedLock guard(loader_.completedLock);
    loader_.completed.push_back(request);
}

// --- queueing and cancelling (main thread) ----------------------------------

bool CResourceMgr::QueueLoad(CResource* resource, IResourceLoadContext* context) {
    // False means that no request exists and the load will not happen; true is also the answer
    // when one was queued before.
    if (!resource || !loader_.background) return false;
    // One request per resource: a second would outlive the flag that keeps
    // the name it reads alive.
    if (resource->IsQueued()) return true;
    IResourceType* type = TakeTypeFor(resource->name_);
    if (!type) return false;
    CResourceLoadJob* job = MakeJob(type, context);
    // MakeJob has taken its own reference, so the one from the look-up goes whether or not a job
    // was made.
    type->Release();
    if (!job) return false;
    // Once the request is pushed, the thread reads name_ without a lock; this flag stops
    // DestroyIfUnused from freeing it.
    resource->flags_ |= CResource::kFlagQueued;
    {
        CScopedLock guard(loader_.queueLock);
        loader_.queue.Push({job, nullptr, resource->name_});
        ++loader_.pendingCount;
    }
    loader_.work.Set();
    return true;
}

// Searches the queue first and the completed list second, the direction in which a request moves,
// so one that moves on between the two looks is still found. False means that neither holds it, as
// when the thread is loading it; the queued flag then stays for FinalizeSingle to clear.
bool CResourceMgr::CancelLoad(CResource* resource) {
    if (!resource) return false;
    const char* const name = resource->name_;
    const auto isMine = [name](const ResourceRequest& request) {
        return request.job && !request.bundle && request.path == name;
    };
    ResourceRequest request{};
    bool queued = false;
    {
        CScopedLock guard(loader_.queueLock);
        const std::size_t at = loader_.queue.FindIf(isMine);
        if (at < loader_.queue.Size()) {
            request = loader_.queue.At(at);
            loader_.queue.RemoveAt(at);
            --loader_.pendingCount;
            queued = true;
        }
    }
    if (queued) {
        // No data exists before the thread takes the request, so releasing the job is enough.
        ReleaseJob(request.job);
        ClearQueued(resource);
        return true;
    }
    bool completed = false;
    {
        CScopedLock guard(loader_.completedLock);
        for (auto it = loader_.completed.begin(); it != loader_.completed.end(); ++it) {
            if (!isMine(*it)) continue;
            request = *it;
            loader_.completed.erase(it);
            completed = true;
            break;
        }
    }
    if (!completed) return false;
    DiscardJob(request.job);
    ClearQueued(resource);
    return true;
}

// --- finalising (main thread) -----------------------------------------------

void CResourceMgr::FinalizeSingle(const ResourceRequest& request) {
    CResourceLoadJob* job = request.job;
    // The reference taken here keeps the resource alive until the Release at the end, even when
    // ClearQueued removes its last other claim.
    CResource* resource = FindResource(request.path);
    if (!resource) {
        DiscardJob(job);
        return;
    }
    if (!job->data) {
        ReleaseJob(job);
    } else if (resource->loadCount_ == 0 || resource->job_) {
        // Either the resource was unloaded while the thread was busy with it, or a bundle has
        // supplied its data meanwhile. The new data is not needed.
        DiscardJob(job);
    } else {
        // What Finalize returns takes the place of the loaded data. On null just the job is
        // released, without a Discard.
        void* final = job->type->Finalize(job->data, job->context, resource->name_);
        job->data = final;
        if (!final) {
            sys_DebugPrint("Unable to finalize resource %s", resource->name_);
            ReleaseJob(job);
        } else {
            resource->job_ = job;
        }
    }
    ClearQueued(resource);
    resource->Release();
}

void CResourceMgr::FinalizeBundleMember(const ResourceRequest& request) {
    CResourceLoadJob* job = request.job;
    if (!job->data) {
        ReleaseJob(job);
        return;
    }
    job->data = job->type->Finalize(job->data, job->context, request.path);
    if (!job->data) {
        sys_DebugPrint("Unable to finalize resource %s", request.path);
        ReleaseJob(job);
        return;
    }
    // Creates the resource if the name is not in the table, so a bundle can bring in names that
    // nobody has asked for yet.
    CResource* resource = GetResource(request.path);
    if (!resource || resource->loadCount_ == CResource::kMaxLoadCount) {
        // The data is finalised by now, so it is freed rather than discarded.
        FreeJob(job);
        if (resource) resource->Release();
        return;
    }
    ++resource->loadCount_;
    // GetMemory reads the job's data, so this has to come before the FreeJob below.
    request.bundle->MarkLoaded(request.path, job->type->GetMemory(job->data));
    if (resource->job_) {
        // The older copy stays.
        FreeJob(job);
    } else {
        resource->job_ = job;
    }
    resource->Release();
}

void CResourceMgr::FinalizeLoads() {
    // Deferred frees are retried on every call, with or without a loader thread.
    FreeDeferredJobs();
    if (!loader_.background) return;
    for (;;) {
        ResourceRequest request;
        {
            CScopedLock guard(loader_.completedLock);
            if (loader_.completed.empty()) return;
            // Taken from the back, so loads that finished as A, B, C are finalised as C, B, A. The
            // lock is released before finalising, which lets the thread add more; the loop runs
            // until the list is empty.
            request = loader_.completed.back();
            loader_.completed.pop_back();
        }
        if (request.bundle) {
            FinalizeBundleMember(request);
        } else {
            FinalizeSingle(request);
        }
    }
}

// --- bundles ----------------------------------------------------------------

bool CResourceMgr::QueueBundleLoad(IResourceBundle* bundle, const char* path) {
    if (!bundle || !path || !loader_.background) return false;
    // The thread reads the path later, when the caller's string may be gone. LoadRequest or
    // DropRequest frees the copy.
    char* copy = DuplicateString(path);
    if (!copy) return false;
    // Taken before the push, since the thread may finish the request and release this reference
    // right after it.
    bundle->AddRef();
    {
        CScopedLock guard(loader_.queueLock);
        loader_.queue.Push({nullptr, bundle, copy});
        ++loader_.pendingCount;
    }
    loader_.work.Set();
    return true;
}

void CResourceMgr::CancelBundle(IResourceBundle* bundle) {
    if (!bundle) return;
    ResourceRequest queued{};
    {
        CScopedLock guard(loader_.queueLock);
        const std::size_t at = loader_.queue.FindIf(
            [bundle](const ResourceRequest& request) { return !request.job && request.bundle == bundle; });
        if (at < loader_.queue.Size()) {
            queued = loader_.queue.At(at);
            loader_.queue.RemoveAt(at);
            --loader_.pendingCount;
        }
    }
    if (queued.bundle) DropRequest(queued, false);
    // Jobs are collected under the lock and discarded after it, so type code does not run with the
    // completed lock held.
    std::vector<CResourceLoadJob*> members;
    {
        CScopedLock guard(loader_.completedLock);
        std::vector<ResourceRequest>& completed = loader_.completed;
        for (auto it = completed.begin(); it != completed.end();) {
            if (it->bundle == bundle) {
                members.push_back(it->job);
                it = completed.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CResourceLoadJob* job : members) DiscardJob(job);
}

void CResourceMgr::HandOverBundleMember(CResourceLoadJob* job, IResourceBundle* bundle, const char* name) {
    // The job belongs to the manager from this call on, whatever the outcome; the caller must not
    // free it.
    if (!job) return;
    if (!bundle || !name) {
        DiscardJob(job);
        return;
    }
    // Neither a bundle reference nor a copy of the name is taken. Both must last until the member
    // is finalised or CancelBundle has removed it.
    const ResourceRequest member{job, bundle, name};
    // The flag stays as it is while the thread runs: set before it starts,
    // cleared after it is joined.
    if (loader_.background) {
        CScopedLock guard(loader_.completedLock);
        loader_.completed.push_back(member);
    } else {
        FinalizeBundleMember(member);
    }
}
