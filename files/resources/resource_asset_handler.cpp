/*
 * Turns name-based asset calls into resource manager calls. Each method obtains a resource, uses
 * it and releases that reference before returning; what keeps a load counted is the load count,
 * which LoadAsset raises and UnloadAsset gives back.
 */
#include "files/resources/resource_asset_handler.h"

#include "files/resources/resource_mgr.h"

CResourceAssetHandler& GetResourceAssetHandler() {
    static CResourceAssetHandler handler;
    return handler;
}

bool CResourceAssetHandler::LoadAsset(const char* name) {
    CResourceMgr& manager = GetResourceMgr();
    CResource* resource = manager.GetResource(name);
    if (!resource) return false;
    // A failed load still counts and is answered true; a full count takes
    // no load, and the caller must not unload one it never added.
    const std::uint16_t before = resource->GetLoadCount();
    manager.LoadResource(resource);
    const bool added = resource->GetLoadCount() != before;
    // Drops only the reference taken by GetResource; the load just added stays until UnloadAsset.
    resource->Release();
    return added;
}

bool CResourceAssetHandler::IsAssetLoaded(const char* name) { return GetResourceMgr().IsLoaded(name); }

void CResourceAssetHandler::UnloadAsset(const char* name) {
    CResourceMgr& manager = GetResourceMgr();
    CResource* resource = manager.GetResource(name);
    if (!resource) return;
    manager.UnloadResource(resource);
    resource->Release();
}

bool CResourceAssetHandler::GetAssetMemory(const char* name, std::uint32_t* bytes) {
    CResourceMgr& manager = GetResourceMgr();
    // The loaded check comes first because the resource found below is used without a null test.
    if (!bytes || !manager.IsLoaded(name)) return false;
    CResource* resource = manager.FindResource(name);
    const bool hasData = resource->HasData();
    // Without data the caller's value is left unwritten and the answer is false.
    if (hasData) *bytes = resource->GetMemory();
    resource->Release();
    return hasData;
}
