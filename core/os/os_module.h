// Loaded modules (ELF shared objects, whatever their file names say).
#pragma once

using OsModule = void*;

// Loads the module at the engine path (resolved like any file path; a bare
// name means the current folder, never the library search path). Symbols stay
// local to the module and are bound at load. Null on failure.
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
