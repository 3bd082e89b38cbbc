// What the libraries need of parts of the engine still being built: the
// client interface's console getters and the shader manager's library
// effects. Each has the least body that works, and goes when its owner
// brings the real one.
#pragma once

#include <cstdint>

struct ConsoleVar;

// The client console's variable of the name, or null (also for a null name
// or no console).
ConsoleVar* lib_GetConsoleVariable(const char* name);
// Its text; null for a null variable.
const char* lib_GetConsoleVariableString(ConsoleVar* variable);

// Registers a compiled effect under the name unless an effect of that name
// is loaded already (then true, and the loaded one stays). False, with
// "Warning: Failed to load library version of shader %s", when it does not
// build.
bool lib_LoadLibraryEffect(const char* name, const void* data, std::uint32_t size);
// Deletes the effects made here (renderer shutdown, after the materials).
void lib_TermLibraryEffects();
