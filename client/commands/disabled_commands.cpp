// Commands of tools the shipped engine does not have: each says so.
#include "client/commands/command_handlers.h"
#include "core/errors/error_report.h"

namespace client_commands {

// Prints its message without looking for the library it names.
void Perf(int, char**) {
    sys_DebugPrint(
        "Performance tracking is not enabled. Ensure that the PerformanceMon.dll is located in the appropriate "
        "directory.");
}
// Like its neighbours it stays in the command table, so the name is still listed and completed and
// typing it gets an answer; the words after it are ignored.
void PerfGraph(int, char**) { sys_DebugPrint("PerfGraph is not supported in final builds"); }
void UpdateAssetLists(int, char**) { sys_DebugPrint("UpdateAssetLists is disabled in final builds"); }
void SetAssetList(int, char**) { sys_DebugPrint("SetAssetList is disabled in final builds"); }
// The asset list commands only print: no list is read, changed or emptied by them.
void FlushAssetList(int, char**) { sys_DebugPrint("FlushAssetList is disabled in final builds"); }
void OverrideShader(int, char**) { sys_DebugPrint("OverrideShader is not supported in final builds"); }
void ProfilerPause(int, char**) { sys_DebugPrint("ProfilerPause is not supported in final builds"); }
void ProfilerResume(int, char**) { sys_DebugPrint("ProfilerResume is not supported in final builds"); }
void DuplicateAssets(int, char**) { sys_DebugPrint("DuplicateAssets is disabled in final builds"); }

}  // namespace client_commands
