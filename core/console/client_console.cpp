/*
 * Owns the one client console store and takes it up and down, with g_clientConsoleUp telling which
 * state it is in. con_SetClientCommands only remembers a table; con_InitClientConsole puts it into
 * the store beside the engine variables, the print function and the heap functions, then creates
 * the store. While it is up, the console view draws its names from it, and con_RestartClientView
 * opens that view with con_RunClientLine as its line callback.
 */
#include "core/console/client_console.h"

#include "core/console/console_exec.h"
#include "core/console/console_name_source.h"
#include "core/console/console_print.h"
#include "core/console/console_view.h"
#include "core/console/engine_var_table.h"
#include "core/memory/sys_memory.h"

namespace {

ConsoleState g_clientConsole;
bool g_clientConsoleUp = false;
const ConsoleCommandDecl* g_clientCommands = nullptr;
std::int32_t g_clientCommandCount = 0;
CConsoleNameSource g_clientNames;

}  // namespace

ConsoleState* con_GetClientConsole() { return &g_clientConsole; }

void con_SetClientCommands(const ConsoleCommandDecl* commands, std::int32_t count) {
    // Pointer and count are cleared together: a null table with count 5 and a table with count -1
    // both leave null and 0.
    g_clientCommands = count > 0 ? commands : nullptr;
    g_clientCommandCount = commands && count > 0 ? count : 0;
}

bool con_InitClientConsole() {
    if (g_clientConsoleUp) return true;
    // A failed con_Init leaves the flag false, so a later call starts over from here with a reset
    // state.
    con_InitState(&g_clientConsole);
    g_clientConsole.varDecls = con_GetEngineVarTable();
    g_clientConsole.varDeclCount = con_GetEngineVarCount();
    g_clientConsole.commandDecls = g_clientCommands;
    g_clientConsole.commandDeclCount = g_clientCommandCount;
    g_clientConsole.print = con_PrintfDefault;
    g_clientConsole.allocate = sys_AllocMem;
    g_clientConsole.deallocate = sys_FreeMem;
    g_clientConsoleUp = con_Init(&g_clientConsole);
    if (g_clientConsoleUp) {
        g_clientNames.SetState(&g_clientConsole);
        con_GetView().SetNameSource(&g_clientNames);
    }
    return g_clientConsoleUp;
}

void con_TermClientConsole() {
    if (!g_clientConsoleUp) return;
    // The names walk the store: the window stops offering them first.
    con_GetView().SetNameSource(nullptr);
    g_clientNames.SetState(nullptr);
    con_Term(&g_clientConsole);
    g_clientConsoleUp = false;
}

bool con_IsClientConsoleUp() { return g_clientConsoleUp; }

void con_RunClientLine(const char* line) {
    if (g_clientConsoleUp) con_Execute(&g_clientConsole, line);
}

bool con_RestartClientView() {
    con_CloseView(false);
    return con_OpenView(con_RunClientLine, nullptr);
}
