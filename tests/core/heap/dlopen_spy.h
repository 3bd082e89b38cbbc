// Records the dlopen calls of the process (the engine's module lookup among
// them) and passes each on to the real loader.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> DlopenCalls();
// The loader itself, for tests that open a module without being counted.
void* RealDlopen(const char* path, int flags);
// Where the engine looks for its memory module by default.
std::string ModuleNextToExecutable();
