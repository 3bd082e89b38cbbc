#include "core/console/client_console.h"

#include "core/console/console_print.h"
#include "core/console/engine_var_table.h"
#include "core/memory/sys_memory.h"

namespace {

ConsoleState g_clientConsole;
bool g_clientConsoleUp = false;

}  // namespace

ConsoleState* con_GetClientConsole() { return &g_clientConsole; }

bool con_InitClientConsole() {
    if (g_clientConsoleUp) return true;
    con_InitState(&g_clientConsole);
    g_clientConsole.varDecls = con_GetEngineVarTable();
    g_clientConsole.varDeclCount = con_GetEngineVarCount();
    g_clientConsole.print = con_PrintfDefault;
    g_clientConsole.allocate = sys_AllocMem;
    g_clientConsole.deallocate = sys_FreeMem;
    g_clientConsoleUp = con_Init(&g_clientConsole);
    return g_clientConsoleUp;
}

void con_TermClientConsole() {
    if (!g_clientConsoleUp) return;
    con_Term(&g_clientConsole);
    g_clientConsoleUp = false;
}
