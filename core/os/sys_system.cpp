/*
 * Ties engine start-up and shutdown to the out-of-memory handler, and puts the calling thread to
 * sleep.
 */
#include "core/os/sys_system.h"

#include <chrono>
#include <thread>

#include "core/memory/sys_memory.h"

std::uint32_t sys_Init() {
    sys_InstallNewHandler();
    return 0;
}

void sys_Term() { sys_RemoveNewHandler(); }

void sys_Sleep(std::uint32_t ms) {
    if (ms == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
