/*
 * Finds the folder to search from a console variable and hands each matching file in it to a
 * callback, so the library managers share one folder walk.
 */
#include "render/libraries/library_folder.h"

#include "core/base/strings.h"
#include "files/manager/file_mgr.h"
#include "render/libraries/library_seams.h"

const char* lib_FolderOf(const char* variable, const char* defaultFolder) {
    ConsoleVar* const found = lib_GetConsoleVariable(variable);
    if (!found) return defaultFolder;
    const char* const folder = lib_GetConsoleVariableString(found);
    // A variable that exists but has no text falls back to the default too.
    return folder ? folder : defaultFolder;
}

void lib_ForEachLibrary(const char* folder, const char* extension, const std::function<void(const char* path)>& load) {
    CFileMgr& files = GetFileMgr();
    FileListEntry* const entries = files.ListDirectory(folder);
    for (const FileListEntry* entry = entries; entry; entry = entry->next) {
        if (entry->isFolder || !entry->name || !entry->path) continue;
        const int dot = FindFileExtension(entry->name);
        if (dot < 0 || !SafeStrEqualNoCase(entry->name + dot, extension)) continue;
        load(entry->path);
    }
    // The paths given to load belong to this list, so load must copy any path it wants to keep.
    files.FreeFileList(entries);
}
