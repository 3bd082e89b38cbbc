/*
 * Ties the command names to their handlers and holds the hooks through which those handlers reach
 * the client manager. Registration hands the console a pointer to the constant table, while the
 * hooks sit in one global set that handlers fetch anew on each call, so installing or removing
 * hooks needs no new registration.
 */
#include "client/commands/client_commands.h"
#include "client/commands/command_handlers.h"
#include "core/console/client_console.h"

namespace {

using namespace client_commands;

// The fixed size rejects a row too many at compile time, but a row too few would leave an empty
// one with a null name for ListCommands to print, so change the count along with the rows.
const ConsoleCommandDecl kClientCommands[kClientCommandCount] = {
    {"BlastServer", BlastServer, 0},
    {"ShowObjectMem", ShowObjectMem, 0},
    {"quit", Quit, 0},
    {"serv", Serv, 0},
    {"UpdateServer", UpdateServer, 0},
    {"Set", Set, 0},
    {"ListCommands", ListCommands, 0},
    {"ErrorLog", ErrorLog, 0},
    {"RestartConsole", RestartConsole, 0},
    {"RestartRender", RestartRender, 0},
    {"RebindTextures", RebindTextures, 0},
    {"ConsoleHistory", ConsoleHistory, 0},
    {"Exec", Exec, 0},
    {"ShowVersionInfo", ShowVersionInfo, 0},
    {"MoveConsole", MoveConsole, 0},
    {"Mem", Mem, 0},
    {"Perf", Perf, 0},
    {"PerfGraph", PerfGraph, 0},
    {"Graph", Graph, 0},
    {"ConsoleFont", ConsoleFont, 0},
    {"ConsoleFontSize", ConsoleFontSize, 0},
    {"UpdateAssetLists", UpdateAssetLists, 0},
    {"SetAssetList", SetAssetList, 0},
    {"FlushAssetList", FlushAssetList, 0},
    {"OverrideShader", OverrideShader, 0},
    {"ProfilerPause", ProfilerPause, 0},
    {"ProfilerResume", ProfilerResume, 0},
    {"DuplicateAssets", DuplicateAssets, 0},
    {"SoundShowPlayingNames", SoundShowPlayingNames, 0},
    {"ListResources", ListResources, 0},
    {"LogModels", LogModels, 0},
    {"PrintDuplicateAnimations", PrintDuplicateAnimations, 0},
    {"LogModelKeystrings", LogModelKeystrings, 0},
};

// Starts with null members, which the handlers test before calling.
ClientCommandHooks g_hooks;

}  // namespace

void RegisterClientCommands() { con_SetClientCommands(kClientCommands, kClientCommandCount); }

// Copies the whole set: a member left null in the new set removes the hook installed before.
void SetClientCommandHooks(const ClientCommandHooks& hooks) { g_hooks = hooks; }

const ClientCommandHooks& GetClientCommandHooks() { return g_hooks; }

const ConsoleCommandDecl* GetClientCommandTable() { return kClientCommands; }
