// Loaded game and driver modules.
//
// A module is loaded by file, and on its first load into the process its
// exported SetMasterDatabase joins its interface registry to the engine's, so
// the engine reaches what the module registers and the module reaches the
// engine's interfaces. A module may be an extracted copy of an archive member;
// the record then remembers the file, which goes away with the module.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/os/os_module.h"
#include "qv_result.h"

// Path buffers of the module layer, terminator included.
inline constexpr std::uint32_t kModulePathChars = 261;

struct LoadedModule {
    OsModule instance;
    // 1 when this layer loaded the library and must free it.
    std::uint32_t ownsLibrary;
    // The file deleted when the module is freed; empty for none.
    char fileToDelete[kModulePathChars];
};

// Loads the module at the path (an engine or disk path). On success stores a
// new record in *module and returns true. With deleteOnFree the file is the
// module's own copy: it is deleted with the module, and at once when the load
// fails. False leaves *module alone.
bool bm_LoadModule(const char* file, bool deleteOnFree, LoadedModule** module);
// A record for a module loaded elsewhere (null: the executable itself),
// owned by the record, with the file to delete when it is freed (null or
// empty for none). Null when no record can be had.
LoadedModule* bm_CreateModule(const char* fileToDelete, OsModule instance);
// Frees the library when owned (never the executable), deletes the
// remembered file and frees the record. Null does nothing.
void bm_FreeModule(LoadedModule* module);
// QV_OK with the handle; QV_INVALIDPARAMS (reported) for a null module.
QVResult bm_GetInstanceHandle(const LoadedModule* module, OsModule* instance);
// An export of the module; null when absent or for a null module.
void* bm_GetProcAddress(const LoadedModule* module, const char* name);
