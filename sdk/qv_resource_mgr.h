// The resource manager as the game modules see it, registered as
// "IQVResourceMgr.Default" (version 1): the resource loader and its settings,
// resource bundles, resource lists, and the asset groups and convex volumes
// of the current world.
//
// Groups, the world's asset data, asset lists, resource lists and bundles
// are opaque handles. The engine checks every handle it is given: a group or
// list of a world that is gone, a resource list already destroyed or a
// bundle already unloaded is refused (null, or QV_INVALIDPARAMS) and nothing
// is read through it. An asset list is either a group (slot 14) or the
// world's whole asset data (slot 12).
//
// Every operation given a null handle or output returns QV_INVALIDPARAMS;
// it then writes its defaults (0, null) to the outputs it was given. While
// no world is loaded the world slots answer 0 and null.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_resource.h"
#include "qv_result.h"

inline constexpr const char* kQVResourceMgrName = "IQVResourceMgr.Default";
inline constexpr std::uint32_t kQVResourceMgrVersion = 1;

struct QVAssetGroup;      // a named group of the world's assets
struct QVWorldAssets;     // the current world's asset data
struct QVAssetList;       // the assets of a group, or all of the world's
struct QVResourceList;    // a resource list read from a text file
struct QVResourceBundle;  // a resource bundle being read or read

class IQVResourceMgr : public IQVInterface {
public:
    // Slot 0 is the class name (inherited), slot 1 the destructor.

    // Starts the loader (its thread with background loading). QV_ERROR (1)
    // when it was already started.
    virtual QVResult Init(bool background) = 0;                                        // 2
    // A new counting allocator with one reference, to set as the load
    // context; QV_ERROR when none can be made.
    virtual QVResult CreateAllocator(IResourceAllocator** allocator) = 0;              // 3
    // Reserved: writes 0 to both outputs and returns QV_ERROR.
    virtual QVResult Reserved4(const char* name, std::uint32_t first, std::uint32_t second,
                               std::uint32_t* outFirst, std::uint32_t* outSecond) = 0;  // 4

    // --- the current world's asset data --------------------------------------
    virtual QVResult GetGroupCount(std::uint32_t* count) = 0;                          // 5
    // Letter case ignored; null when no group has the name.
    virtual QVAssetGroup* FindGroup(const char* name) = 0;                             // 6
    // Null when the index is not below the group count.
    virtual QVAssetGroup* GetGroup(std::uint32_t index) = 0;                           // 7
    // The groups of the convex volume holding the point; both null when none.
    virtual QVResult GetGroupsAtPoint(const QVVector* point, QVAssetGroup** primary,
                                      QVAssetGroup** secondary) = 0;                   // 8
    virtual QVResult GetHeaderFlag(std::uint8_t* flag) = 0;                            // 9
    virtual QVResult GetHeaderValueB(std::uint32_t* value) = 0;                        // 10
    virtual QVResult GetHeaderValueA(std::uint32_t* value) = 0;                        // 11
    // The whole asset data, usable as an asset list; null without a world.
    virtual QVWorldAssets* GetWorldAssets() = 0;                                       // 12
    virtual QVResult GetGroupValue(QVAssetGroup* group, std::uint32_t* value) = 0;     // 13
    // The asset list of a group is the group itself: the handle comes back.
    virtual QVAssetList* GetGroupAssetList(QVAssetGroup* group) = 0;                   // 14
    // Copies the group's name (cut to size - 1 characters); an empty text and
    // QV_INVALIDPARAMS for a group of no current world.
    virtual QVResult GetGroupName(QVAssetGroup* group, char* buffer, std::uint32_t size) = 0;  // 15
    // Reserved: returns QV_OK.
    virtual QVResult Reserved16(void* argument) = 0;                                   // 16
    // Loads the list's assets (no progress reports).
    virtual QVResult LoadAssetList(QVAssetList* list) = 0;                             // 17
    // Unloads the list's assets, then answers QV_ERROR (1) even though it
    // worked: only QV_INVALIDPARAMS means it did not.
    virtual QVResult UnloadAssetList(QVAssetList* list) = 0;                           // 18
    // The list's asset count, the loaded ones, those of them with a memory
    // figure, and their bytes.
    virtual QVResult GetAssetListStats(QVAssetList* list, std::uint32_t* loaded, std::uint32_t* withMemory,
                                       std::uint32_t* count, std::uint32_t* bytes) = 0;  // 19

    // --- the loader's settings ------------------------------------------------
    // Null clears the context: nothing loads until another is set.
    virtual QVResult SetLoadContext(IResourceLoadContext* context) = 0;               // 20
    virtual QVResult SetAutoPrefetch(bool on) = 0;                                     // 21
    virtual QVResult SetLoadOnDemand(bool on) = 0;                                     // 22
    virtual QVResult DropAllPrefetches() = 0;                                          // 23
    // The groups of the world's default volume; both null when there is none.
    virtual QVResult GetDefaultGroups(QVAssetGroup** primary, QVAssetGroup** secondary) = 0;  // 24
    // Loads queued or being read.
    virtual QVResult GetPendingCount(std::uint32_t* count) = 0;                        // 25

    // --- resource lists -------------------------------------------------------
    // Null when the file cannot be opened.
    virtual QVResourceList* CreateResourceList(const char* path) = 0;                  // 26
    // Loads every entry not loaded yet, in the order its data lies on disk.
    virtual QVResult LoadResourceList(QVResourceList* list) = 0;                       // 27
    virtual QVResult UnloadResourceList(QVResourceList* list) = 0;                     // 28
    // Unloads the list, then destroys it; the handle is dead from then on.
    virtual QVResult DestroyResourceList(QVResourceList* list) = 0;                    // 29

    // --- bundles --------------------------------------------------------------
    // Null when the bundle cannot be opened (or, without background loading,
    // read in full).
    virtual QVResourceBundle* LoadBundle(const char* path) = 0;                        // 30
    // Stops the read, unloads the members; the handle is dead from then on.
    virtual QVResult UnloadBundle(QVResourceBundle* bundle) = 0;                       // 31
    virtual QVResult GetBundleStats(QVResourceBundle* bundle, std::uint32_t* processed, std::uint32_t* loaded,
                                    std::uint32_t* count, std::uint32_t* memory) = 0;  // 32

    // --- the listener ---------------------------------------------------------
    // The manager borrows it until it is removed.
    virtual QVResult SetListener(IResourceListener* listener) = 0;                     // 33
    // QV_OK when it was the listener (now none); QV_ERROR for another one.
    virtual QVResult RemoveListener(IResourceListener* listener) = 0;                  // 34

protected:
    ~IQVResourceMgr() = default;
};
