/*
 * Passes the resource manager's requests for model files on to the model database and keeps no
 * state of its own. Loading goes through LoadModel, while the other requests use FindLoaded and so
 * never cause a load. Each successful load should be matched by one unload, which drops one
 * reference.
 */
#include "objects/models/model_resource_handler.h"

#include "core/errors/error_report.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"

CModelResourceHandler& CModelResourceHandler::Instance() {
    static CModelResourceHandler handler;
    return handler;
}

bool CModelResourceHandler::LoadAsset(const char* name) { return CModelDB::Instance().LoadModel(name) != nullptr; }

bool CModelResourceHandler::IsAssetLoaded(const char* name) { return CModelDB::Instance().FindLoaded(name) != nullptr; }

void CModelResourceHandler::UnloadAsset(const char* name) {
    CModel* const model = CModelDB::Instance().FindLoaded(name);
    if (!model) return;
    if (model->refCount == 0) {
        // An unload its caller never loaded: the count stays at 0.
        sys_DebugPrint("Model %s unloaded more often than it was loaded", model->name);
        return;
    }
    model->DropRef();
}

bool CModelResourceHandler::GetAssetMemory(const char* name, std::uint32_t* bytes) {
    const CModel* const model = CModelDB::Instance().FindLoaded(name);
    if (!model) return false;
    // The caller may pass null to learn just whether the model is loaded.
    if (bytes) *bytes = model->GetMemorySize();
    return true;
}

bool model_RegisterAssetHandler() {
    return GetExtensionRegistry().Register(kModelAssetType, &CModelResourceHandler::Instance());
}

void model_UnregisterAssetHandler() { GetExtensionRegistry().Unregister(kModelAssetType); }
