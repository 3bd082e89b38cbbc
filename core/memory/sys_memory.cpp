/*
 * Running out of memory is tracked by a flag that any thread can raise and the id of the one
 * thread that may unwind. A failed sys_AllocMem and the runtime's new-handler both go through
 * sys_OutOfMemory, which raises the flag and then throws on the armed thread alone. Handler
 * installs are counted under a lock: the first saves the previous handler and the last remove puts
 * it back.
 */
#include "core/memory/sys_memory.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "core/os/lock.h"
#include "core/memory/mem.h"

namespace {

std::atomic<bool> g_outOfMemory{false};
// A default-constructed id matches no running thread, so it stands for nobody being armed.
std::atomic<std::thread::id> g_armedThread{std::thread::id()};

struct NewHandlerState {
    CCriticalSection lock;
    int useCount = 0;
    std::new_handler previous = nullptr;
};

NewHandlerState& HandlerState() {
    static NewHandlerState state;
    return state;
}

// The runtime retries the allocation each time a new-handler returns, so this one has to leave by
// throwing or operator new would loop.
void OutOfMemoryNewHandler() {
    sys_OutOfMemory();
    // Not the armed thread: the allocation that called us fails.
    throw std::bad_alloc();
}

}  // namespace

const char* QVOutOfMemoryExit::what() const noexcept { return "Out of memory"; }

void sys_ArmOutOfMemoryExit() { g_armedThread.store(std::this_thread::get_id()); }

void sys_DisarmOutOfMemoryExit() { g_armedThread.store(std::thread::id()); }

bool sys_IsOutOfMemoryExitArmed() { return g_armedThread.load() == std::this_thread::get_id(); }

void sys_OutOfMemory() {
    g_outOfMemory.store(true);
    if (sys_IsOutOfMemoryExitArmed()) throw QVOutOfMemoryExit();
}

bool sys_IsOutOfMemory() { return g_outOfMemory.load(); }

void sys_ClearOutOfMemory() { g_outOfMemory.store(false); }

void sys_InstallNewHandler() {
    NewHandlerState& state = HandlerState();
    CScopedLock guard(state.lock);
    if (state.useCount == 0) state.previous = std::set_new_handler(&OutOfMemoryNewHandler);
    ++state.useCount;
}

void sys_RemoveNewHandler() {
    NewHandlerState& state = HandlerState();
    CScopedLock guard(state.lock);
    // An unmatched remove changes nothing.
    if (state.useCount == 0) return;
    if (--state.useCount == 0) {
        std::set_new_handler(state.previous);
        state.previous = nullptr;
    }
}

void* sys_AllocMem(std::size_t size) {
    if (size == 0) return nullptr;
    void* block = mem_Alloc(size);
    if (!block) sys_OutOfMemory();
    return block;
}

void* sys_AllocMemClear(std::size_t size) {
    void* block = sys_AllocMem(size);
    // Null comes back for size 0 as well as for a failure, so both skip the clearing.
    if (block) std::memset(block, 0, size);
    return block;
}

void sys_FreeMem(void* block) {
    if (block) mem_Free(block);
}
