// Folder searches. A pattern is a folder path followed by a name that may
// hold '*' (any run of characters) and '?' (any one character), matched
// without regard to letter case; "*.*" matches every name. Entries come
// sorted by name, ignoring case, and include "." and "..".
#pragma once

#include <cstdint>

#include "core/os/os_path.h"

struct FindFileInfo {
    std::uint32_t isFolder;
    std::uint32_t lastAccessTime;  // seconds since 1970, UTC
    std::uint32_t lastWriteTime;   // seconds since 1970, UTC
    std::uint64_t size;
    char name[kOsMaxPath];
};

struct OsFindSearch;

// Starts a search; false (and no handle) when nothing matches.
bool os_FindFirst(const char* pattern, OsFindSearch** handle, FindFileInfo* info);
// The next entry; false when there is none left.
bool os_FindNext(OsFindSearch* handle, FindFileInfo* info);
// Ends a search (null is ignored).
void os_FindClose(OsFindSearch* handle);
