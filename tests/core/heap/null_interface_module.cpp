// A memory module whose entry point offers no allocator.
#include "qv_memory.h"

extern "C" __attribute__((visibility("default"))) IQVMemory* GetIQVMemory() { return nullptr; }
