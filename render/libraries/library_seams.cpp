#include "render/libraries/library_seams.h"

#include "core/console/client_console.h"

ConsoleVar* lib_GetConsoleVariable(const char* name) {
    ConsoleState* const console = con_GetClientConsole();
    return console && name ? con_FindVar(console, name) : nullptr;
}

const char* lib_GetConsoleVariableString(ConsoleVar* variable) { return variable ? variable->value : nullptr; }
