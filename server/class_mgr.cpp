#include "server/class_mgr.h"

#include "core/modules/bm_module.h"

bool CClassMgr::LoadObjectDLL(const char* path, bool deleteOnUnload) {
    Term();
    LoadedModule* module = nullptr;
    if (!bm_LoadModule(path, deleteOnUnload, &module)) return false;
    auto setup = reinterpret_cast<ObjectDllSetupFn>(bm_GetProcAddress(module, kObjectDllSetupExport));
    std::uint32_t count = 0;
    std::uint32_t unused = 0;
    // The server interface handed to the module does not exist yet.
    ClassDef** const classes = setup ? setup(&count, nullptr, &unused) : nullptr;
    // A count the module cannot back with definitions would be read past.
    if (!setup || count > kMaxObjectClasses || (count > 0 && !classes)) {
        bm_FreeModule(module);
        return false;
    }
    module_ = module;
    classes_ = classes;
    classCount_ = count;
    return true;
}

void CClassMgr::Term() {
    classes_ = nullptr;
    classCount_ = 0;
    LoadedModule* const module = module_;
    module_ = nullptr;
    bm_FreeModule(module);
}
