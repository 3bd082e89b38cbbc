// "IQVResourceMgr.Default": the resource manager, bundles, resource lists and
// the current world's asset data as the game modules reach them. It lives
// with the world, whose asset data it serves; the world comes through its
// registered name like any other user's.
#include <algorithm>
#include <vector>

#include "core/base/strings.h"
#include "core/memory/owned.h"
#include "files/bundles/resource_bundle.h"
#include "files/resources/counting_allocator.h"
#include "files/resources/resource_list.h"
#include "files/resources/resource_mgr.h"
#include "qv_resource_mgr.h"
#include "world/file/world_shared_bsp.h"

namespace {

QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

// The engine registers the only shared world there is.
CWorldAssetData* CurrentAssets() {
    // The downcast has no runtime check and relies on the registered object being a
    // CWorldSharedBSP. The asset data is looked up on each call, so no method here keeps a pointer
    // to it between calls.
    return g_pSharedWorld ? static_cast<CWorldSharedBSP*>(g_pSharedWorld)->GetAssetData() : nullptr;
}

// A handle is simply the group's address. Constness is dropped because the handle type is opaque
// and not const, and a null group becomes a null handle.
QVAssetGroup* ToHandle(const WorldAssetGroup* group) {
    return reinterpret_cast<QVAssetGroup*>(const_cast<WorldAssetGroup*>(group));
}

// The group behind a handle, when the current world holds it.
WorldAssetGroup* LiveGroup(QVAssetGroup* handle) {
    // The cast pointer may be stale or foreign, so it is passed to HoldsGroup as a candidate and
    // must not be dereferenced before that accepts it. Without a world, each handle is refused.
    CWorldAssetData* const assets = CurrentAssets();
    WorldAssetGroup* const group = reinterpret_cast<WorldAssetGroup*>(handle);
    return assets && assets->HoldsGroup(group) ? group : nullptr;
}

// An asset list is a group or the whole asset data of the current world.
WorldAssetList* LiveList(QVAssetList* handle) {
    CWorldAssetData* const assets = CurrentAssets();
    if (!assets || !handle) return nullptr;
    // The address of the asset data itself stands for the whole list; it is the pointer
    // GetWorldAssets hands out. It is compared before the group lookup because it is not a group's
    // address.
    if (handle == reinterpret_cast<QVAssetList*>(assets)) return &assets->GetAssets();
    WorldAssetGroup* const group = LiveGroup(reinterpret_cast<QVAssetGroup*>(handle));
    return group ? &group->assets : nullptr;
}

// Clears the outputs that were given and skips null ones. Methods call it before checking their
// parameters, so a call that fails because one output is missing still leaves the others zeroed.
template <class... Outputs>
void Zero(Outputs*... outputs) {
    ((outputs ? static_cast<void>(*outputs = {}) : static_cast<void>(0)), ...);
}

// True when no pointer is null. It is used after Zero, so a partly filled set of outputs is
// refused only once the given ones are cleared.
template <class... Outputs>
bool AllGiven(Outputs*... outputs) {
    return ((outputs != nullptr) && ...);
}

class CQVResourceMgr final : public IQVResourceMgr {
public:
    CQVResourceMgr() = default;
    // At exit the handlers may be gone: lists are freed, not unloaded.
    ~CQVResourceMgr() = default;
    // Copying is ruled out because the object owns its resource lists and keeps a record of loaded
    // bundles; a second copy of that record could unload the same bundle again.
    CQVResourceMgr(const CQVResourceMgr&) = delete;
    CQVResourceMgr& operator=(const CQVResourceMgr&) = delete;

    const char* GetClassName() const override { return "CQVResourceMgr"; }

    QVResult Init(bool background) override { return GetResourceMgr().Init(background) ? QV_OK : QV_ERROR; }

    QVResult CreateAllocator(IResourceAllocator** allocator) override {
        // The result is stored before it is tested, so on QV_ERROR the caller's pointer is null
        // and not left as it was.
        if (!allocator) return QV_INVALIDPARAMS;
        *allocator = CCountingAllocator::Create();
        return *allocator ? QV_OK : QV_ERROR;
    }

    QVResult Reserved4(const char*, std::uint32_t, std::uint32_t, std::uint32_t* outFirst,
                       std::uint32_t* outSecond) override {
        // This slot does no work: it clears whichever outputs were given and reports failure, and
        // null outputs are accepted.
        Zero(outFirst, outSecond);
        return QV_ERROR;
    }

    QVResult GetGroupCount(std::uint32_t* count) override {
        // A missing world is not an error here: the count is 0 and the result QV_OK, so a caller
        // cannot tell it from a world without groups. The header getters below answer in the same
        // way.
        if (!count) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        *count = assets ? assets->GetGroupCount() : 0;
        return QV_OK;
    }

    QVAssetGroup* FindGroup(const char* name) override {
        CWorldAssetData* const assets = CurrentAssets();
        return assets ? ToHandle(assets->FindNamedEntry(name)) : nullptr;
    }

    QVAssetGroup* GetGroup(std::uint32_t index) override {
        CWorldAssetData* const assets = CurrentAssets();
        return assets ? ToHandle(assets->GetGroup(index)) : nullptr;
    }

    QVResult GetGroupsAtPoint(const QVVector* point, QVAssetGroup** primary, QVAssetGroup** secondary) override {
        // Clearing comes first so that both handles are null on the two early exits, bad
        // parameters and no world, of which the second still returns QV_OK.
        Zero(primary, secondary);
        if (!point || !AllGiven(primary, secondary)) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        if (!assets) return QV_OK;
        // The asset data fills pointers to its own group type, so locals take them before they are
        // turned into handles. They start null, and one left unfilled becomes a null handle.
        const WorldAssetGroup* first = nullptr;
        const WorldAssetGroup* second = nullptr;
        assets->GetGroupsAtPoint(*point, &first, &second);
        *primary = ToHandle(first);
        *secondary = ToHandle(second);
        return QV_OK;
    }

    QVResult GetHeaderFlag(std::uint8_t* flag) override {
        if (!flag) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        *flag = assets && assets->GetHeaderFlag() ? 1 : 0;
        return QV_OK;
    }

    QVResult GetHeaderValueB(std::uint32_t* value) override {
        if (!value) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        *value = assets ? assets->GetHeaderValueB() : 0;
        return QV_OK;
    }

    QVResult GetHeaderValueA(std::uint32_t* value) override {
        if (!value) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        *value = assets ? assets->GetHeaderValueA() : 0;
        return QV_OK;
    }

    // The returned pointer also works as an asset list handle: LiveList recognises this address
    // and answers with the list of the whole world.
    QVWorldAssets* GetWorldAssets() override { return reinterpret_cast<QVWorldAssets*>(CurrentAssets()); }

    QVResult GetGroupValue(QVAssetGroup* handle, std::uint32_t* value) override {
        // Zeroing before the lookup means a handle the current world does not hold leaves 0
        // behind, together with QV_INVALIDPARAMS.
        Zero(value);
        const WorldAssetGroup* const group = LiveGroup(handle);
        if (!group || !value) return QV_INVALIDPARAMS;
        *value = group->value;
        return QV_OK;
    }

    // A plain cast with no check of the group. The check happens when the handle comes back
    // through LiveList, which also refuses the null list that a null group gives.
    QVAssetList* GetGroupAssetList(QVAssetGroup* group) override { return reinterpret_cast<QVAssetList*>(group); }

    QVResult GetGroupName(QVAssetGroup* handle, char* buffer, std::uint32_t size) override {
        // The buffer is made an empty string before the group is looked up, so it is readable even
        // after a failure. With a size of 0 there is no room for the terminator and nothing is
        // written.
        if (buffer && size) buffer[0] = '\0';
        const WorldAssetGroup* const group = LiveGroup(handle);
        if (!group || !buffer || size == 0) return QV_INVALIDPARAMS;
        // A group without a name counts as success and copies as an empty string.
        SafeStrcpy(buffer, group->name ? group->name : "", size);
        return QV_OK;
    }

    QVResult Reserved16(void*) override { return QV_OK; }

    QVResult LoadAssetList(QVAssetList* handle) override {
        WorldAssetList* const list = LiveList(handle);
        if (!list) return QV_INVALIDPARAMS;
        wa_LoadAssets(*list, false);
        return QV_OK;
    }

    QVResult UnloadAssetList(QVAssetList* handle) override {
        WorldAssetList* const list = LiveList(handle);
        // The two failure codes differ in meaning: QV_INVALIDPARAMS says that no list was found
        // and nothing was touched, while the QV_ERROR below follows an unload that was carried
        // out.
        if (!list) return QV_INVALIDPARAMS;
        wa_UnloadAssets(*list);
        // The answer the game has always had from this slot.
        return QV_ERROR;
    }

    QVResult GetAssetListStats(QVAssetList* handle, std::uint32_t* loaded, std::uint32_t* withMemory,
                               std::uint32_t* count, std::uint32_t* bytes) override {
        Zero(loaded, withMemory, count, bytes);
        const WorldAssetList* const list = LiveList(handle);
        // All four outputs are required, even by a caller interested in one. The count is read
        // from the list itself and the other three come from the statistics gathered over it.
        if (!list || !AllGiven(loaded, withMemory, count, bytes)) return QV_INVALIDPARAMS;
        *count = list->count;
        const WorldAssetStats stats = wa_GetAssetStats(*list);
        *loaded = stats.loaded;
        *withMemory = stats.withMemory;
        *bytes = stats.bytes;
        return QV_OK;
    }

    QVResult SetLoadContext(IResourceLoadContext* context) override {
        // The context goes straight to the manager. Null is not refused here, unlike in
        // SetListener.
        GetResourceMgr().SetLoadContext(context);
        return QV_OK;
    }

    QVResult SetAutoPrefetch(bool on) override {
        GetResourceMgr().SetAutoPrefetch(on);
        return QV_OK;
    }

    QVResult SetLoadOnDemand(bool on) override {
        GetResourceMgr().SetLoadOnDemand(on);
        return QV_OK;
    }

    QVResult DropAllPrefetches() override {
        GetResourceMgr().DropAllPrefetches();
        return QV_OK;
    }

    QVResult GetDefaultGroups(QVAssetGroup** primary, QVAssetGroup** secondary) override {
        // Follows the same pattern as GetGroupsAtPoint: clear, check, return QV_OK with null
        // handles when there is no world, then convert the two groups.
        Zero(primary, secondary);
        if (!AllGiven(primary, secondary)) return QV_INVALIDPARAMS;
        const CWorldAssetData* const assets = CurrentAssets();
        if (!assets) return QV_OK;
        const WorldAssetGroup* first = nullptr;
        const WorldAssetGroup* second = nullptr;
        assets->GetDefaultGroups(&first, &second);
        *primary = ToHandle(first);
        *secondary = ToHandle(second);
        return QV_OK;
    }

    QVResult GetPendingCount(std::uint32_t* count) override {
        if (!count) return QV_INVALIDPARAMS;
        *count = GetResourceMgr().GetPendingCount();
        return QV_OK;
    }

    QVResourceList* CreateResourceList(const char* path) override {
        if (!path) return nullptr;
        QVOwned<CResourceList> list = qv_MakeOwned<CResourceList>();
        // The list is read before it is stored. One that cannot be read is released on return by
        // its owner and never gets a handle.
        if (!list || !list->Read(path)) return nullptr;
        lists_.push_back(std::move(list));
        // The handle is the address of the list object and not of its slot in the vector, so it
        // stays good while lists_ grows or other entries are erased.
        return reinterpret_cast<QVResourceList*>(lists_.back().get());
    }

    QVResult LoadResourceList(QVResourceList* handle) override {
        CResourceList* const list = LiveResourceList(handle);
        if (!list) return QV_INVALIDPARAMS;
        list->LoadAll();
        return QV_OK;
    }

    QVResult UnloadResourceList(QVResourceList* handle) override {
        CResourceList* const list = LiveResourceList(handle);
        if (!list) return QV_INVALIDPARAMS;
        // The list stays in lists_ after its resources are unloaded, so its handle remains usable
        // and LoadResourceList accepts it again.
        list->UnloadAll();
        return QV_OK;
    }

    QVResult DestroyResourceList(QVResourceList* handle) override {
        const auto found = FindResourceList(handle);
        // A handle that was destroyed before, or that never came from CreateResourceList, is not
        // found and ends here. The unload below must come before the erase, which destroys the
        // list object.
        if (found == lists_.end()) return QV_INVALIDPARAMS;
        (*found)->UnloadAll();
        lists_.erase(found);
        return QV_OK;
    }

    QVResourceBundle* LoadBundle(const char* path) override {
        if (!path) return nullptr;
        CResourceBundle* const bundle = GetResourceMgr().LoadBundle(path);
        // Only the pointer is recorded; unloading stays with the manager. Each successful load
        // adds an entry, so if the manager returned one bundle twice, it would take two
        // UnloadBundle calls to remove both.
        if (bundle) bundles_.push_back(bundle);
        return reinterpret_cast<QVResourceBundle*>(bundle);
    }

    QVResult UnloadBundle(QVResourceBundle* handle) override {
        const auto found = FindBundle(handle);
        if (found == bundles_.end()) return QV_INVALIDPARAMS;
        // The pointer is copied out first because erasing invalidates the iterator. The entry goes
        // before the manager unloads the bundle, so bundles_ does not hold it any longer by then.
        CResourceBundle* const bundle = *found;
        bundles_.erase(found);
        GetResourceMgr().UnloadBundle(bundle);
        return QV_OK;
    }

    QVResult GetBundleStats(QVResourceBundle* handle, std::uint32_t* processed, std::uint32_t* loaded,
                            std::uint32_t* count, std::uint32_t* memory) override {
        Zero(processed, loaded, count, memory);
        const auto found = FindBundle(handle);
        // The search result is tested before it is dereferenced below, so statistics are read just
        // for a bundle that is still recorded.
        if (found == bundles_.end() || !AllGiven(processed, loaded, count, memory)) return QV_INVALIDPARAMS;
        const ResourceBundleStats stats = (*found)->GetStats();
        *processed = stats.processed;
        *loaded = stats.loaded;
        *count = stats.count;
        *memory = stats.memory;
        return QV_OK;
    }

    QVResult SetListener(IResourceListener* listener) override {
        // Null is refused, so a listener cannot be cleared through this call; that is done by
        // RemoveListener.
        if (!listener) return QV_INVALIDPARAMS;
        GetResourceMgr().SetListener(listener);
        return QV_OK;
    }

    QVResult RemoveListener(IResourceListener* listener) override {
        if (!listener) return QV_INVALIDPARAMS;
        CResourceMgr& manager = GetResourceMgr();
        // The listener is removed only by naming the one now set. A caller whose listener has
        // since been replaced gets QV_ERROR and the newer one stays.
        if (manager.GetListener() != listener) return QV_ERROR;
        manager.SetListener(nullptr);
        return QV_OK;
    }

private:
    // Finds a list by comparing addresses, without dereferencing the handle, so a stale one is
    // harmless to look up. Null matches nothing because null lists are not stored. The iterator is
    // good until lists_ next changes.
    std::vector<QVOwned<CResourceList>>::iterator FindResourceList(QVResourceList* handle) {
        return std::find_if(lists_.begin(), lists_.end(), [handle](const QVOwned<CResourceList>& list) {
            return reinterpret_cast<QVResourceList*>(list.get()) == handle;
        });
    }
    CResourceList* LiveResourceList(QVResourceList* handle) {
        const auto found = FindResourceList(handle);
        return found == lists_.end() ? nullptr : found->get();
    }
    std::vector<CResourceBundle*>::iterator FindBundle(QVResourceBundle* handle) {
        return std::find(bundles_.begin(), bundles_.end(), reinterpret_cast<CResourceBundle*>(handle));
    }

    // The lists slot 26 made and slot 29 has not destroyed.
    std::vector<QVOwned<CResourceList>> lists_;
    // The bundles slot 30 handed out and slot 31 has not unloaded.
    std::vector<CResourceBundle*> bundles_;
};

// One instance serves each user of the registered name, so they share the lists and bundles
// recorded in it.
CQVResourceMgr g_resourceMgr;
QV_REGISTER_IMPL(g_resourceMgr, kQVResourceMgrName, kQVResourceMgrVersion);

}  // namespace
