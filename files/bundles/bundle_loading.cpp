// Opening and closing resource bundles through the resource manager.
#include "core/errors/error_report.h"
#include "files/bundles/resource_bundle.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"

CResourceBundle* CResourceMgr::LoadBundle(const char* path) {
    if (!path) return nullptr;
    if (loader_.background) {
        CResourceBundle* bundle = CResourceBundle::Create(context_);
        if (!bundle) return nullptr;
        if (!QueueBundleLoad(bundle, path)) {
            bundle->Release();
            return nullptr;
        }
        return bundle;
    }
    IInStream* stream = GetFileMgr().OpenFile(path);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open resource file '%s'", path);
        return nullptr;
    }
    CResourceBundle* bundle = CResourceBundle::Create(context_);
    const bool loaded = bundle && bundle->Load(stream);
    SafeReleaseStream(&stream);
    if (!loaded && bundle) {
        // Nobody could unload what the damaged file did load. The caller
        // learns of the failure from the null; only the loader thread,
        // which has nobody to tell, prints it.
        bundle->UnloadMembers();
        bundle->Release();
        bundle = nullptr;
    }
    return bundle;
}

void CResourceMgr::UnloadBundle(CResourceBundle* bundle) {
    if (!bundle) return;
    if (loader_.background) {
        // Cancel first: a member handed over after the sweep below would
        // otherwise stay in the completed list.
        bundle->Cancel();
        CancelBundle(bundle);
    }
    bundle->UnloadMembers();
    bundle->Release();
}
