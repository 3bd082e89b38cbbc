// Paths and folders. Every function takes engine paths ('\' or '/' between
// the parts, letter case ignored; see core/os/engine_path.h) and reports
// failure by its result. Paths given here are trusted (user or engine); names
// from content or the network are checked with plat_IsContentPath or resolved
// below their folder with plat_ResolvePathUnder first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Size of the engine's fixed name buffers, terminator included.
inline constexpr std::size_t kOsMaxPath = 260;

// The disk path of a trusted engine path; false (output empty) when the path
// is empty, too long or names a drive.
bool os_ToDiskPath(const char* enginePath, std::string* diskPath);

// True when something exists under the path; one trailing separator is
// ignored, so "dir\" tests the folder "dir". False for null or empty.
bool os_PathExists(const char* path);

// Creates every missing folder of the path (a leading separator roots it).
// True when the path is a folder afterwards; false when it ends with ':',
// when a part exists but is not a folder, or when a folder cannot be made.
// A path that cannot be resolved creates nothing.
bool os_CreateDirectoryTree(const char* path);

// In place: removes each ".\" that starts the text or follows a separator;
// each "..\" there removes itself and the part before it (back to the
// previous separator, which stays; a leading one climbs nowhere). '/' is
// written as '\'.
void os_NormalizePath(char* path);

// The user's data folder in engine form, ending in '\', created when
// missing. False, with the output emptied, when it cannot be found or made
// or does not fit in size characters (terminator included).
bool os_GetUserDataFolder(char* out, std::size_t size);

// Splits a path into its folder (drive and folders, up to and including the
// last separator), its name without extension, and its extension (from the
// last '.' of the name on, dot included). Any output may be null. False, with
// every output emptied, when a part does not fit its size.
bool os_SplitPath(const char* path, char* folder, std::size_t folderSize, char* name, std::size_t nameSize,
                  char* extension, std::size_t extensionSize);

// True when anything (file or folder) exists under the name.
bool os_FileExists(const char* name);
// True when the name is a folder (or a link to one).
bool os_IsDirectory(const char* name);
// The size of a regular file that opens for reading; false with size 0 otherwise.
bool os_GetFileSize(const char* name, std::uint64_t* size);
// Deletes a file (never a folder).
bool os_DeleteFile(const char* name);
// Creates one folder; false when it exists or its parent is missing.
bool os_CreateDirectory(const char* name);
// The current folder in engine form; false, with the output emptied, when it
// does not fit in size characters (terminator included).
bool os_GetCurrentDir(char* buffer, std::size_t size);
// Makes the path the current folder.
bool os_SetCurrentDir(const char* path);
