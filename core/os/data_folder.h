// Where the engine keeps the user's files: $XDG_DATA_HOME/Quenwickworks/Drossvale/
// (by default ~/.local/share/Quenwickworks/Drossvale/). The environment
// variable QV_DATA_DIR names another folder instead, so that tests can work
// in a temporary one.
#pragma once

#include <string>

inline constexpr const char* kPlatDataFolderOverride = "QV_DATA_DIR";

// The data folder as a disk path ending in '/'; false (output empty) when no
// home folder can be found. Creates nothing.
bool plat_GetDataFolder(std::string* diskFolder);
