/*
 * Reads console variables through the client interface when there is one, and otherwise straight
 * from the client console's own store.
 */
#include "render/libraries/library_seams.h"

#include "core/console/client_console.h"
#include "qv_client.h"
#include "qv_registry.h"

QV_HOLDER(IQVClient, g_pLibClient, kQVClientName, kQVClientVersion);

ConsoleVar* lib_GetConsoleVariable(const char* name) {
    // The client's answer is final: a null from it does not lead to a search of the store.
    if (g_pLibClient) return g_pLibClient->GetConsoleVariable(name);
    ConsoleState* const console = con_GetClientConsole();
    return console && name ? con_FindVar(console, name) : nullptr;
}

const char* lib_GetConsoleVariableString(ConsoleVar* variable) {
    if (g_pLibClient) return g_pLibClient->GetConsoleVariableString(variable);
    return variable ? variable->value : nullptr;
}
