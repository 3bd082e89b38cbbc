// What the libraries need of a part of the engine still being built: the
// client interface's console getters. They have the least body that works,
// and go when the client interface brings the real ones.
#pragma once

struct ConsoleVar;

// The client console's variable of the name, or null (also for a null name
// or no console).
ConsoleVar* lib_GetConsoleVariable(const char* name);
// Its text; null for a null variable.
const char* lib_GetConsoleVariableString(ConsoleVar* variable);
