// The client's console store: the engine's variables, the client commands,
// printing through the console output. Set up and ended by the client manager.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"

// The client's store; valid between con_InitClientConsole and
// con_TermClientConsole.
ConsoleState* con_GetClientConsole();
// The client's commands, which live above the core; the table must outlive
// the store. Takes effect at the next con_InitClientConsole.
void con_SetClientCommands(const ConsoleCommandDecl* commands, std::int32_t count);
// Fills the store with the engine's variable table and the client commands
// and creates it; false when memory runs out. The console window completes
// over the store's names until con_TermClientConsole.
bool con_InitClientConsole();
void con_TermClientConsole();
bool con_IsClientConsoleUp();

// Runs a typed line on the client store: the console window's line callback.
void con_RunClientLine(const char* line);
// Closes the console window, keeping its lines and history, and opens it
// again with con_RunClientLine (the client manager's RestartConsole). False
// when it cannot open (no font).
bool con_RestartClientView();
