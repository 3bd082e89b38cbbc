// Loaded modules (ELF shared objects, whatever their file names say).
#pragma once

#include <cstddef>

using OsModule = void*;

// Loads the module at the engine path (resolved like any file path; a bare
// name means the current folder, never the library search path). Symbols stay
// local to the module and are bound at load. The file is checked first (see
// os_IsLoadableModuleFile), so a damaged one is refused instead of being
// mapped. Null on failure.
OsModule os_LoadLibrary(const char* name);
// Drops one load of the module; false for null or on failure.
bool os_FreeLibrary(OsModule module);
// True when a module of that name is in the process: a path is compared by
// file, a bare name with the file names of every loaded module, ignoring case.
bool os_IsModuleLoaded(const char* name);
// The executable itself.
OsModule os_GetExeModule();
// An exported symbol of the module, or null.
void* os_GetProcAddress(OsModule module, const char* name);

// The engine heap loads its own module before anything may allocate, so
// these take disk paths as they are and never allocate.
//
// Loads the module at the disk path like os_LoadLibrary (the path is used as
// given: one without '/' is looked up on the library search path).
OsModule os_LoadLibraryDiskPath(const char* diskPath);
// Why the last load or symbol look-up of this thread failed, or null.
const char* os_GetModuleLoadError();
// The disk path of the running executable; false when it does not fit.
bool os_GetExeDiskPath(char* out, std::size_t capacity);
// True when something exists under the disk path.
bool os_DiskPathExists(const char* diskPath);

// True when the disk file is an ELF shared object of this machine whose
// headers and every program header's file range lie inside the file: the
// loader maps those ranges and would fault on a cut-short file.
bool os_IsLoadableModuleFile(const char* diskPath);
