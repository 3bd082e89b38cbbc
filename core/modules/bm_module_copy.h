// Private copies of modules taken out of the archives.
//
// An archive member that is to be loaded as a module first becomes a
// temporary file (the file manager's extraction). Loading code from a shared
// temporary folder would let anyone who can write there swap the file, and
// that folder may forbid running code at all; so the copy moves into a
// folder of its own, made for it alone (mode 0700) on a file system that
// allows execution, and keeps the module's name there. The folder goes away
// with the copy.
#pragma once

#include <cstdint>
#include <string>

// Moves the extracted file into a new private folder under moduleName (its
// last path part) and writes the new disk path into out. The folder is made
// in the first of $TMPDIR, /tmp, /var/tmp and $XDG_RUNTIME_DIR that allows
// execution and takes it. The extracted file is consumed either way: on
// failure it is deleted, and false leaves nothing behind (out empty).
bool bm_MakePrivateCopy(const char* extracted, const char* moduleName, char* out, std::uint32_t size);
// Makes an asset available as a module file: the extraction gives a real
// file (a loose file in place, or a temporary copy with *copied set), and a
// copy then becomes a private copy. False, with nothing left behind, when
// either step fails.
using ModuleExtractFn = bool (*)(const char* name, char* buffer, std::uint32_t size, bool* copied);
bool bm_ExtractModule(ModuleExtractFn extract, const char* name, char* path, std::uint32_t size, bool* copied);
// Deletes a module file (an engine or disk path) and, when it lies in a private folder made by
// bm_MakePrivateCopy, that folder too. False when the file could not be
// deleted (a missing file counts as deleted).
bool bm_DeleteModuleFile(const char* path);
// True when code may be run from files of the folder's file system.
bool bm_IsExecutableFileSystem(const std::string& folder);
