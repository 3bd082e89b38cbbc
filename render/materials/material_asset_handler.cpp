/*
 * Turns asset list entries into material uses: loading by name takes one use and notes it in the
 * material's AssetUses, and unloading gives back only uses noted there, so those of other holders
 * are never dropped.
 */
#include "render/materials/material_asset_handler.h"

#include "render/materials/material_mgr.h"

CMaterialAssetHandler& CMaterialAssetHandler::Instance() {
    static CMaterialAssetHandler handler;
    return handler;
}

bool CMaterialAssetHandler::LoadAsset(const char* name) {
    CMaterial* material = nullptr;
    if (!CMaterialMgr::Instance().LoadMaterial(name, &material)) return false;
    material->AddRef();
    ++material->AssetUses();
    // LoadMaterial already gave one use. For a new material the count goes 1, 2, 1, and the use
    // that remains is the one AssetUses records.
    material->Release();
    return true;
}

bool CMaterialAssetHandler::IsAssetLoaded(const char* name) {
    const CMaterial* const material = r_FindLoadedMaterial(name);
    // A material with no uses can stay registered until the manager frees it; it counts as not
    // loaded.
    return material && material->GetUseCount() != 0;
}

void CMaterialAssetHandler::UnloadAsset(const char* name) {
    CMaterial* const material = r_FindLoadedMaterial(name);
    if (!material || material->AssetUses() == 0) return;
    --material->AssetUses();
    material->Release();
}

bool CMaterialAssetHandler::GetAssetMemory(const char* name, std::uint32_t* bytes) {
    const CMaterial* const material = r_FindLoadedMaterial(name);
    // A block of 200 bytes with 3 parameters gives 200 + 12 + 24 = 236.
    if (bytes) *bytes = material ? material->GetBlockSize() + 4u * material->GetParamCount() + 24u : 0;
    return material != nullptr;
}

bool r_RegisterMaterialHandler() { return GetExtensionRegistry().Register("Mat00", &CMaterialAssetHandler::Instance()); }

void r_UnregisterMaterialHandler() { GetExtensionRegistry().Unregister("Mat00"); }
