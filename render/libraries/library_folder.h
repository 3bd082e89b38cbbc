// Lists a library folder over every file tree for both kinds of library.
#pragma once

#include <functional>

// The folder named by the console variable, or the default when the
// variable does not exist.
const char* lib_FolderOf(const char* variable, const char* defaultFolder);
// Calls load with the path of every file in the folder whose extension is
// the given one (letter case ignored); folders are passed by.
void lib_ForEachLibrary(const char* folder, const char* extension, const std::function<void(const char* path)>& load);
