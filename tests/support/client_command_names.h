// The client console's commands in table order: the order "ListCommands"
// prints them and completion offers them.
#pragma once

#include <array>

namespace test_names {

inline constexpr std::array<const char*, 33> kClientCommands = {
    "BlastServer",     "ShowObjectMem",   "quit",           "serv",
    "UpdateServer",    "Set",             "ListCommands",   "ErrorLog",
    "RestartConsole",  "RestartRender",   "RebindTextures", "ConsoleHistory",
    "Exec",            "ShowVersionInfo", "MoveConsole",    "Mem",
    "Perf",            "PerfGraph",       "Graph",          "ConsoleFont",
    "ConsoleFontSize", "UpdateAssetLists", "SetAssetList",  "FlushAssetList",
    "OverrideShader",  "ProfilerPause",   "ProfilerResume", "DuplicateAssets",
    "SoundShowPlayingNames", "ListResources", "LogModels",  "PrintDuplicateAnimations",
    "LogModelKeystrings"};

}  // namespace test_names
