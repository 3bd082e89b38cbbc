// The console getters the libraries read their folders through: the client
// interface's, or the client console store itself where the renderer runs
// without the client (its own tests and tools).
#pragma once

struct ConsoleVar;

// The client console's variable of the name, or null (also for a null name
// or no console).
ConsoleVar* lib_GetConsoleVariable(const char* name);
// Its text; null for a null variable.
const char* lib_GetConsoleVariableString(ConsoleVar* variable);
