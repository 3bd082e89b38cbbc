// System-dependent start-up and shutdown of the engine, and sleeping.
#pragma once

#include <cstdint>

// Installs the out-of-memory new-handler; 0 on success. (There is no COM to
// start here, so it cannot fail.)
std::uint32_t sys_Init();
// Removes what sys_Init installed.
void sys_Term();
// Sleeps the calling thread; 0 returns at once.
void sys_Sleep(std::uint32_t ms);
