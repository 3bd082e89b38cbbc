/*
 * Maps names to shared resources and decides when their data is loaded and freed. A resource
 * carries a reference count, a load count and, once loaded, a job with its data; the type
 * registered for its extension loads, finalises and frees that data. A load runs at once or goes
 * to the loader's queue, depending on whether the loader thread is in use, and needs a registered
 * type and a load context set beforehand. A resource lasts until its references, load count,
 * queued flag and job are all gone, which DestroyIfUnused checks when a claim is given up.
 */
#include "files/resources/resource_mgr.h"

#include <new>

#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/base/strings.h"
#include "files/manager/file_mgr.h"

namespace {

constexpr std::uint32_t kResourcesPerBlock = 64;
constexpr std::uint32_t kJobsPerBlock = 64;

// The extension FindType looks up: "" when the path has none.
const char* TypeExtension(const char* path) {
    const int at = FindFileExtension(path);
    return at < 0 ? "" : path + at;
}

}  // namespace

// A path without an extension matches nothing, not even an empty extension.
bool IsFileExtension(const char* path, const char* extension) {
    if (!path || !extension) return false;
    const int at = FindFileExtension(path);
    return at >= 0 && SafeStrEqualNoCase(path + at, extension);
}

CResourceMgr& GetResourceMgr() {
    static CResourceMgr manager;
    return manager;
}

CResourceMgr::CResourceMgr()
    : resourcePool_(mem_CreatePoolFor<CResource>(kResourcesPerBlock)),
      jobPool_(mem_CreatePoolFor<CResourceLoadJob>(kJobsPerBlock)) {
    // The loader thread opens files and prints until Term joins it: both
    // must outlive this manager at exit, so they are built before it.
    GetFileMgr();
    con_GetOutput();
    types_.reserve(kReservedTypes);
}

CResourceMgr::~CResourceMgr() {
    // Joins the loader thread before the resources it may be reading names from are freed.
    if (loader_.initialised) Term();
    // Collected first, because removing resources during ForEach would change the table while it
    // is being walked.
    std::vector<CResource*> all;
    table_.ForEach([&all](CResource* resource) { all.push_back(resource); });
    for (CResource* resource : all) {
        if (CResourceLoadJob* job = resource->job_) {
            resource->job_ = nullptr;
            FreeJob(job);
        }
        table_.Remove(resource);
        mem_Free(resource->name_);
        resource->~CResource();
        resourcePool_->Give(resource);
    }
    // Gives the jobs that FreeJob has just deferred one more chance while their types are still at
    // hand.
    FreeDeferredJobs();
    // Data its type still refuses to free is left to the process's end.
    for (CResourceLoadJob* job : loader_.deferredFrees) ReleaseJob(job);
    loader_.deferredFrees.clear();
    for (TypeEntry& entry : types_) entry.type->Release();
    types_.clear();
    SetLoadContext(nullptr);
    // The pools go last, as each ReleaseJob above hands its slot back to jobPool_.
    if (resourcePool_) resourcePool_->Release();
    if (jobPool_) jobPool_->Release();
}

// --- types ------------------------------------------------------------------

bool CResourceMgr::RegisterType(const char* extension, IResourceType* type) {
    if (!type || !IsRegistrableExtension(extension)) return false;
    TypeEntry entry{};
    SafeStrcpy(entry.extension, extension, sizeof(entry.extension));
    CScopedLock guard(typeLock_);
    for (const TypeEntry& present : types_) {
        // Case does not count: "ABC" is refused once "abc" is registered.
        if (SafeStrEqualNoCase(present.extension, entry.extension)) return false;
    }
    // The reference is taken once nothing can fail any more; the destructor releases it.
    type->AddRef();
    entry.type = type;
    types_.push_back(entry);
    return true;
}

// Takes no lock and adds no reference. TakeTypeFor does both, so that the loader code can keep the
// type after the lock is released.
IResourceType* CResourceMgr::FindType(const char* path) const {
    const char* extension = TypeExtension(path);
    for (const TypeEntry& entry : types_) {
        if (SafeStrEqualNoCase(entry.extension, extension)) return entry.type;
    }
    return nullptr;
}

IResourceType* CResourceMgr::TakeTypeFor(const char* path) {
    if (!path) return nullptr;
    CScopedLock guard(typeLock_);
    IResourceType* type = FindType(path);
    if (type) type->AddRef();
    return type;
}

// On entry *type must be null or hold a reference, which is released here. The caller owns the new
// one; a failed look-up leaves null.
bool CResourceMgr::FindTypeForName(const char* path, IResourceType** type) {
    if (!type) return false;
    // Looked up before the old reference goes, so asking again for the same type cannot drop its
    // count to zero in between.
    IResourceType* found = TakeTypeFor(path);
    if (*type) (*type)->Release();
    *type = found;
    return found != nullptr;
}

// --- resources --------------------------------------------------------------

void CResource::Release() {
    // Keeps a surplus Release from wrapping the count. The resource may be gone after the line
    // below.
    if (refCount_ == 0) return;
    if (--refCount_ == 0) GetResourceMgr().DestroyIfUnused(this);
}

// Each non-null result counts as one use of the data and has to be given back with UnloadIfUnused.
void* CResource::GetData() {
    if (job_) {
        ++job_->useCount;
        return job_->data;
    }
    CResourceMgr& manager = GetResourceMgr();
    // Starts a load on demand if none was asked for. This call still returns null, even when the
    // load ran at once; a later call gets the data.
    if (manager.loadOnDemand_ && loadCount_ == 0) manager.Prefetch(this);
    return nullptr;
}

void CResource::UnloadIfUnused() {
    // Gives back one use from GetData. With a load count of 0 and two uses, the first call leaves
    // one use and the second frees the data.
    if (!job_ || job_->useCount == 0) return;
    if (--job_->useCount > 0 || loadCount_ > 0) return;
    CResourceLoadJob* job = job_;
    // Detached before FreeJob, which may park the job for later; the resource can then be
    // destroyed without waiting for it.
    job_ = nullptr;
    CResourceMgr& manager = GetResourceMgr();
    manager.FreeJob(job);
    manager.DestroyIfUnused(this);
}

CResource* CResourceMgr::CreateResource(const char* name, std::uint32_t hash) {
    void* slot = resourcePool_ ? resourcePool_->Take() : nullptr;
    if (!slot) return nullptr;
    char* copy = DuplicateString(name);
    if (!copy) {
        resourcePool_->Give(slot);
        return nullptr;
    }
    CResource* resource = new (slot) CResource(copy, hash);
    table_.Insert(resource);
    return resource;
}

void CResourceMgr::DestroyIfUnused(CResource* resource) {
    // The queued test matters as much as the counts: the loader thread may be reading name_ at
    // this moment.
    if (resource->refCount_ != 0 || resource->loadCount_ != 0 || resource->IsQueued() || resource->job_) return;
    // Leaves the table before its name is freed, so no look-up meets a dead string.
    table_.Remove(resource);
    mem_Free(resource->name_);
    resource->~CResource();
    resourcePool_->Give(resource);
}

CResource* CResourceMgr::GetResource(const char* name) {
    if (!name) return nullptr;
    const std::uint32_t hash = StrHashNoCase(name);
    if (CResource* resource = table_.Find(name, hash)) {
        resource->AddRef();
        return resource;
    }
    return CreateResource(name, hash);
}

CResource* CResourceMgr::FindResource(const char* name) {
    if (!name) return nullptr;
    CResource* resource = table_.Find(name, StrHashNoCase(name));
    if (resource) resource->AddRef();
    return resource;
}

// Goes by the load count alone, so the answer is already true while the data is still queued.
bool CResourceMgr::IsLoaded(const char* name) {
    if (!name) return false;
    const CResource* resource = table_.Find(name, StrHashNoCase(name));
    return resource && resource->loadCount_ != 0;
}

bool CResourceMgr::LoadResource(CResource* resource) {
    // Data already present or on its way is shared: a second call raises the count from 1 to 2 and
    // loads nothing.
    if (!resource || resource->loadCount_ == CResource::kMaxLoadCount) return false;
    // Raised before the load starts, since FinalizeSingle discards data whose resource has a count
    // of 0. It stays raised if StartLoad fails; Prefetch takes it back through DropFailedLoad.
    ++resource->loadCount_;
    if (resource->job_ || resource->IsQueued()) return true;
    return StartLoad(resource);
}

bool CResourceMgr::StartLoad(CResource* resource) {
    if (!context_) return false;
    return loader_.background ? QueueLoad(resource, context_) : LoadNow(resource, context_);
}

bool CResourceMgr::LoadNow(CResource* resource, IResourceLoadContext* context) {
    IResourceType* type = TakeTypeFor(resource->name_);
    if (!type) return false;
    IInStream* stream = GetFileMgr().OpenFile(resource->name_);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open resource file '%s'", resource->name_);
        type->Release();
        return false;
    }
    CResourceLoadJob* job = MakeJob(type, context);
    type->Release();
    if (!job) {
        stream->Release();
        return false;
    }
    job->data = job->type->Load(stream, context);
    stream->Release();
    // Finalised straight away, as this path runs on the caller's thread and skips the completed
    // list.
    if (job->data) job->data = job->type->Finalize(job->data, context, resource->name_);
    if (!job->data) {
        ReleaseJob(job);
        return false;
    }
    resource->job_ = job;
    return true;
}

void CResourceMgr::DropFailedLoad(CResource* resource) {
    if (resource->loadCount_ > 0) --resource->loadCount_;
    DestroyIfUnused(resource);
}

bool CResourceMgr::UnloadResource(CResource* resource) {
    // Unloading what was never loaded would wrap the count and keep the
    // resource for ever.
    if (!resource || resource->loadCount_ == 0) return false;
    --resource->loadCount_;
    // Data still in use is kept; the last UnloadIfUnused frees it then.
    if (resource->loadCount_ == 0 && resource->job_ && resource->job_->useCount == 0) {
        CResourceLoadJob* job = resource->job_;
        resource->job_ = nullptr;
        FreeJob(job);
    }
    if (!resource->IsQueued()) {
        DestroyIfUnused(resource);
        return true;
    }
    if (resource->loadCount_ > 0) return true;
    // False when the thread has the request in hand. FinalizeSingle later finds a load count of 0
    // and discards the data.
    return CancelLoad(resource);
}

bool CResourceMgr::ReloadResource(CResource* resource) {
    if (!resource || !context_) return false;
    // Cancelling may end the last claim on the resource; it must outlive
    // this call.
    resource->AddRef();
    bool result = true;
    if (resource->job_) {
        // Data in use stays: freeing it would pull it from under its users.
        if (resource->job_->useCount > 0) {
            result = false;
        } else {
            CResourceLoadJob* job = resource->job_;
            resource->job_ = nullptr;
            FreeJob(job);
        }
    } else if (resource->IsQueued()) {
        // Fails while the thread is loading the resource, and no new load is started then.
        result = CancelLoad(resource);
    }
    // A load still queued (data came in meanwhile) brings the data anew.
    if (result && resource->loadCount_ != 0 && !resource->IsQueued()) result = StartLoad(resource);
    resource->Release();
    return result;
}

// Takes a reference to each resource in the table, which the caller has to release. Callers can
// then unload or reload freely without a resource vanishing under them or the table changing
// during a walk.
std::vector<CResource*> CResourceMgr::HoldAll() {
    std::vector<CResource*> held;
    held.reserve(table_.GetCount());
    table_.ForEach([&held](CResource* resource) {
        resource->AddRef();
        held.push_back(resource);
    });
    return held;
}

void CResourceMgr::ReloadByExtension(const char* extension) {
    if (!extension) return;
    const std::vector<CResource*> held = HoldAll();
    for (CResource* resource : held) {
        if (IsFileExtension(resource->name_, extension)) ReloadResource(resource);
    }
    for (CResource* resource : held) resource->Release();
}

void CResourceMgr::NoteTouched(CResource* resource) {
    // Comes before the prefetch, which raises the load count and would keep the listener from
    // hearing of the touch.
    if (resource->loadCount_ == 0 && listener_) listener_->OnResourceTouched(resource->name_);
    if (autoPrefetch_ && !resource->IsAutoPrefetched()) Prefetch(resource);
}

CResource* CResourceMgr::TouchResource(const char* name) {
    CResource* resource = GetResource(name);
    if (resource) NoteTouched(resource);
    return resource;
}

bool CResourceMgr::Prefetch(CResource* resource) {
    // LoadResource refuses a full count too, but without raising it. Testing first means that a
    // failure below comes with a raised count, which DropFailedLoad can take back.
    if (!resource || resource->loadCount_ == CResource::kMaxLoadCount) return false;
    // Set before the load, so a touch of the same name from inside type code does not prefetch it
    // again.
    resource->flags_ |= CResource::kFlagAutoPrefetched;
    if (LoadResource(resource)) return true;
    resource->flags_ &= static_cast<std::uint8_t>(~CResource::kFlagAutoPrefetched);
    DropFailedLoad(resource);
    return false;
}

void CResourceMgr::DropPrefetchHeld(CResource* resource, std::uint32_t held) {
    if (!resource->IsAutoPrefetched()) return;
    // "held" is the number of references the caller itself has. While auto-prefetch is on, a count
    // of 2 with 1 held means someone else uses the resource and the prefetch stays; a count of 1
    // lets it go.
    if (autoPrefetch_ && resource->refCount_ > held) return;
    // Cleared first, as UnloadResource may destroy the resource.
    resource->flags_ &= static_cast<std::uint8_t>(~CResource::kFlagAutoPrefetched);
    UnloadResource(resource);
}

void CResourceMgr::DropPrefetch(CResource* resource) {
    if (resource) DropPrefetchHeld(resource, 0);
}

void CResourceMgr::DropAllPrefetches() {
    const std::vector<CResource*> held = HoldAll();
    // HoldAll added one reference to each, hence the 1.
    for (CResource* resource : held) DropPrefetchHeld(resource, 1);
    for (CResource* resource : held) resource->Release();
}

void CResourceMgr::SetLoadContext(IResourceLoadContext* context) {
    // The new reference comes before the old one goes, so setting the same context again cannot
    // release it for good. Jobs already made keep their own reference to the old context.
    if (context) context->AddRef();
    if (context_) context_->Release();
    context_ = context;
}
