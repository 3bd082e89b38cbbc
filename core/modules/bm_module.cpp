/*
 * Loads libraries and keeps each in a heap record that pairs the handle with an optional file to
 * delete. bm_LoadModule opens the library, joins its registry and then builds the record; a step
 * that fails undoes the earlier ones, and the caller's pointer is written last. bm_CreateModule
 * wraps a handle that is already loaded in the same kind of record, and bm_FreeModule ends either
 * kind.
 */
#include "core/modules/bm_module.h"

#include "core/modules/bm_module_copy.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "core/base/strings.h"
#include "qv_registry.h"

namespace {

LoadedModule* NewRecord(OsModule instance, std::uint32_t owns, const char* fileToDelete) {
    QVOwned<LoadedModule> module = qv_MakeOwned<LoadedModule>();
    if (!module) return nullptr;
    module->instance = instance;
    module->ownsLibrary = owns;
    SafeStrcpy(module->fileToDelete, fileToDelete ? fileToDelete : "", sizeof(module->fileToDelete));
    // The record crosses into the game module as a plain pointer;
    // bm_FreeModule ends it.
    return module.release();
}

void DeleteIfOwnCopy(const char* file, bool deleteOnFree) {
    if (deleteOnFree) bm_DeleteModuleFile(file);
}

}  // namespace

bool bm_LoadModule(const char* file, bool deleteOnFree, LoadedModule** module) {
    if (!file || !*file || !module) return false;
    // Each file joins the registry once: a second load of a module already
    // in the process shares its statics, which have joined already.
    const bool loadedBefore = os_IsModuleLoaded(file);
    // Whether the file was loaded has to be asked before this call, since afterwards it would
    // count as loaded either way.
    OsModule const instance = os_LoadLibrary(file);
    if (!instance) {
        DeleteIfOwnCopy(file, deleteOnFree);
        return false;
    }
    if (!loadedBefore) {
        auto setMaster = reinterpret_cast<SetMasterDatabaseFn>(os_GetProcAddress(instance, kSetMasterDatabaseExport));
        // A module without the export still loads; its registry is simply not joined.
        if (setMaster) setMaster(ireg_GetDatabase());
    }
    LoadedModule* const record = NewRecord(instance, 1, deleteOnFree ? file : "");
    if (!record) {
        os_FreeLibrary(instance);
        DeleteIfOwnCopy(file, deleteOnFree);
        return false;
    }
    *module = record;
    return true;
}

LoadedModule* bm_CreateModule(const char* fileToDelete, OsModule instance) {
    // The record is marked as owning even when it stands for the executable; the comparison in
    // bm_FreeModule is what keeps that handle from being freed.
    return NewRecord(instance ? instance : os_GetExeModule(), 1, fileToDelete);
}

void bm_FreeModule(LoadedModule* module) {
    if (!module) return;
    // The executable stays, whatever a record says about owning it.
    if (module->ownsLibrary == 1 && module->instance && module->instance != os_GetExeModule()) {
        // The library is let go before its file is deleted below, the same order as in the failure
        // path of bm_LoadModule.
        os_FreeLibrary(module->instance);
    }
    module->instance = nullptr;
    if (module->fileToDelete[0]) {
        bm_DeleteModuleFile(module->fileToDelete);
        module->fileToDelete[0] = '\0';
    }
    // Taking the plain pointer back into an owner runs the destructor and returns the block to the
    // engine heap. The record must therefore come from NewRecord, and the caller's pointer is dead
    // afterwards.
    QVOwned<LoadedModule>{module}.reset();
}

QVResult bm_GetInstanceHandle(const LoadedModule* module, OsModule* instance) {
    if (!module || !instance) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "bm_GetInstanceHandle", " ");
    *instance = module->instance;
    return QV_OK;
}

void* bm_GetProcAddress(const LoadedModule* module, const char* name) {
    if (!module || !name) return nullptr;
    return os_GetProcAddress(module->instance, name);
}
