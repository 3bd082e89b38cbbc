// File-name lists as the file manager builds them (FileListEntry, in
// qv_file_mgr.h): each entry is one engine-heap block holding both of its
// texts, and new entries go to the head.
#pragma once

#include "qv_file_mgr.h"

// True when an entry of the list, from `from` to its end, has this name
// (letter case ignored).
bool FileListHasName(const FileListEntry* from, const char* name);
// A new entry at the head of *list; false when memory runs out. The path is
// built from up to three parts.
bool FileListAdd(FileListEntry** list, bool isFolder, const char* name, const char* pathA, const char* pathB,
                 const char* pathC);
void FileListFree(FileListEntry* list);
