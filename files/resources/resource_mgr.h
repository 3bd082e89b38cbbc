// The resource manager: named resources (textures, render meshes, sounds)
// loaded through the IResourceType registered for their file extension and
// shared among their users, in the background on the loader thread when
// asked (files/resource_loader.h).
//
// Everything belongs to the main thread except the type list, which the
// loader thread also reads under the type-list lock, and the loader's own
// lists. A resource's name is its asset path ('\' between the parts); names
// are compared without regard to letter case.
#pragma once

#include <cstdint>
#include <vector>

#include "core/os/lock.h"
#include "core/memory/mem.h"
#include "files/resources/extension_registry.h"
#include "files/resources/resource_loader.h"
#include "files/resources/resource_table.h"
#include "qv_resource.h"

// True when the path's extension (the text after its last '.', when no '\'
// or '/' follows it) equals the given one, letter case ignored; false for a
// null argument or a path without an extension.
bool IsFileExtension(const char* path, const char* extension);

class CResourceBundle;

class CResourceMgr {
public:
    static constexpr std::uint32_t kReservedTypes = 16;

    CResourceMgr();
    // Stops the loader, frees every resource and releases every type.
    ~CResourceMgr();
    CResourceMgr(const CResourceMgr&) = delete;
    CResourceMgr& operator=(const CResourceMgr&) = delete;

    // --- types --------------------------------------------------------------
    // Takes a reference on the type. False for a null type, an extension
    // longer than 15 characters or one already present.
    bool RegisterType(const char* extension, IResourceType* type);
    // Replaces *type (releasing what it held) with a new reference to the
    // type of the path's extension, or null; true when one was found. A path
    // without an extension looks up the type registered under "".
    bool FindTypeForName(const char* path, IResourceType** type);

    // --- resources (main thread) --------------------------------------------
    // Finds or creates the resource, with one more reference for the caller;
    // null only when no resource can be made.
    CResource* GetResource(const char* name);
    // The existing resource with one more reference, or null.
    CResource* FindResource(const char* name);
    // Adds one load. True when the resource has or will get its data
    // (queued, or loaded at once); false when the load failed or cannot
    // start, e.g. without a load context (the load still counts then, and
    // the next LoadResource tries again), or when the count is at its limit
    // (then nothing changes).
    bool LoadResource(CResource* resource);
    // Drops one load, freeing the data once no load and no use remain and
    // cancelling a queued load. False when the resource had no load, or
    // when its queued load could not be cancelled because the loader is
    // reading it (it is discarded when it finishes).
    bool UnloadResource(CResource* resource);
    // Frees the data and loads it again while loads remain. False without a
    // load context, while the data is in use (nothing is freed then), or
    // when a queued load could not be cancelled.
    bool ReloadResource(CResource* resource);
    // ReloadResource for every resource whose name has this extension.
    void ReloadByExtension(const char* extension);
    // The resource exists and has a load.
    bool IsLoaded(const char* name);
    // Finds or creates the resource (one more reference for the caller); the
    // listener hears of it while it has no load, and with AutoPrefetch on it
    // is prefetched once. Null only when no resource can be made.
    CResource* TouchResource(const char* name);
    // Marks the resource auto-prefetched and loads it; on failure the mark
    // and the load are taken back.
    bool Prefetch(CResource* resource);
    // Takes back an auto-prefetch, unless AutoPrefetch is on and the
    // resource is still held.
    void DropPrefetch(CResource* resource);
    void DropAllPrefetches();

    void SetAutoPrefetch(bool on) { autoPrefetch_ = on; }
    void SetLoadOnDemand(bool on) { loadOnDemand_ = on; }
    bool GetAutoPrefetch() const { return autoPrefetch_; }
    bool GetLoadOnDemand() const { return loadOnDemand_; }
    // Keeps a reference to the new context and releases the old one.
    void SetLoadContext(IResourceLoadContext* context);
    IResourceLoadContext* GetLoadContext() const { return context_; }
    // Borrowed, see IResourceListener.
    void SetListener(IResourceListener* listener) { listener_ = listener; }
    IResourceListener* GetListener() const { return listener_; }

    // One line per resource through sys_DebugPrint: "%8d %c %c %3d %s" with
    // the data's memory, 'L' when loaded, 'A' when auto-prefetched, the
    // reference count and the name.
    void ListResources();
    // The same as a CSV text file at a trusted path; false when it cannot
    // be written.
    bool ListResourcesToFile(const char* path);
    static bool IsFileExtension(const char* path, const char* extension) {
        return ::IsFileExtension(path, extension);
    }
    std::uint32_t GetResourceCount() const { return table_.GetCount(); }

    // --- the loader (files/resource_loader.cpp) -----------------------------
    // False when already initialised. With background loading the loader
    // thread starts; without, every load runs at once on the caller's thread.
    bool Init(bool background);
    // Stops and joins the loader thread, drops every queued and completed
    // request, takes back every auto-prefetch and releases the load context,
    // so that Init may run again.
    void Term();
    bool IsInitialised() const { return loader_.initialised; }
    bool IsBackgroundLoading() const { return loader_.background; }
    // Main thread, once a frame and around world loads: frees the deferred
    // data that may go now, then finalises what the loader finished, newest
    // first.
    void FinalizeLoads();
    // The loader finishes the request in hand and then waits until resumed.
    void PauseLoader(bool pause);
    // True between PauseLoader(true) and PauseLoader(false) while the loader
    // thread runs.
    bool IsLoaderPaused();
    // Requests queued or being loaded.
    std::uint32_t GetPendingCount();

    // Queues the resource's load on the loader thread and marks it queued.
    bool QueueLoad(CResource* resource, IResourceLoadContext* context);
    // Takes a queued load back: true when it was still queued or completed
    // and not finalised; false while the loader is reading it.
    bool CancelLoad(CResource* resource);
    // Frees a job's final data now, or at a later FinalizeLoads when its
    // type says it cannot be freed yet.
    void FreeJob(CResourceLoadJob* job);

    // --- bundles (files/bundles/bundle_loading.cpp) --------------------------
    // With background loading the bundle is queued and returned at once
    // (its members arrive with later FinalizeLoads); without, it is read
    // now. Null when it cannot be opened or made, and without background
    // loading when it cannot be read in full (then nothing of it stays
    // loaded). The caller's reference ends with UnloadBundle.
    CResourceBundle* LoadBundle(const char* path);
    // Stops the bundle's read, drops its members' loads and releases the
    // caller's reference. Main thread.
    void UnloadBundle(CResourceBundle* bundle);

    // --- what resource bundles use ------------------------------------------
    // A job holding references to the type and the context; null when the
    // pool is empty. Any thread.
    CResourceLoadJob* MakeJob(IResourceType* type, IResourceLoadContext* context);
    // Gives back a job that holds no final data (discard loaded data first).
    // Any thread.
    void ReleaseJob(CResourceLoadJob* job);
    // Queues a bundle to be read on the loader thread, which holds its own
    // reference until it has read it. False without background loading.
    bool QueueBundleLoad(IResourceBundle* bundle, const char* path);
    // Takes back the bundle's queued read and discards its completed members.
    void CancelBundle(IResourceBundle* bundle);
    // A member the bundle's reader loaded: with background loading it joins
    // the completed list (any thread; the bundle's lock may be held);
    // without, it is finalised and attached at once.
    void HandOverBundleMember(CResourceLoadJob* job, IResourceBundle* bundle, const char* name);

private:
    struct TypeEntry {
        char extension[kExtensionNameChars + 1];
        IResourceType* type;
    };

    // The type of the path's extension; the type-list lock must be held.
    IResourceType* FindType(const char* path) const;
    // A new reference to the type of the path, or null.
    IResourceType* TakeTypeFor(const char* path);
    CResource* CreateResource(const char* name, std::uint32_t hash);
    void DestroyIfUnused(CResource* resource);
    bool StartLoad(CResource* resource);
    bool LoadNow(CResource* resource, IResourceLoadContext* context);
    // Drops one load of a resource that holds none of its own data or
    // queue entry because of it.
    void DropFailedLoad(CResource* resource);
    // The listener and AutoPrefetch part of TouchResource.
    void NoteTouched(CResource* resource);
    // DropPrefetch while the caller holds `held` extra references.
    void DropPrefetchHeld(CResource* resource, std::uint32_t held);
    // Every resource, each with one more reference (release them after).
    std::vector<CResource*> HoldAll();

    void FreeDeferredJobs();
    void DiscardJob(CResourceLoadJob* job);
    void FinalizeSingle(const ResourceRequest& request);
    void FinalizeBundleMember(const ResourceRequest& request);
    void DropRequest(const ResourceRequest& request, bool loaded);
    void ClearQueued(CResource* resource);
    static std::uint32_t ResourceLoaderEntry(void* manager);
    std::uint32_t LoaderThreadMain();
    void LoadRequest(const ResourceRequest& request);

    friend class CResource;

    CCriticalSection typeLock_;
    std::vector<TypeEntry> types_;
    CResourceTable table_;
    IQVMemoryPool* resourcePool_;
    IQVMemoryPool* jobPool_;
    bool autoPrefetch_ = false;
    bool loadOnDemand_ = false;
    IResourceLoadContext* context_ = nullptr;
    IResourceListener* listener_ = nullptr;
    ResourceLoaderState loader_;
};

// Built on first use, destroyed at exit.
CResourceMgr& GetResourceMgr();
