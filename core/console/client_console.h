// The client's console store: the engine's variables, the client commands,
// printing through the console output. Set up and ended by the client manager.
#pragma once

#include "core/console/console_state.h"

// The client's store; valid between con_InitClientConsole and
// con_TermClientConsole.
ConsoleState* con_GetClientConsole();
// Fills the store with the engine's variable table and the client commands
// and creates it; false when memory runs out.
bool con_InitClientConsole();
void con_TermClientConsole();
