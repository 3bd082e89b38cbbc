// Allocation that must not fail, and the out-of-memory exit.
//
// The thread that runs EngineMain arms the exit. When memory runs out there,
// sys_OutOfMemory throws QVOutOfMemoryExit, which unwinds every frame (locks
// are released, destructors run) up to EngineMain, the only place that
// catches it; EngineMain then shuts down and reports "Out of memory".
//
// On any other thread (the loader, the listen thread) nothing unwinds across
// threads: sys_OutOfMemory raises the out-of-memory flag and returns, and the
// failing operation fails (sys_AllocMem returns null, operator new throws
// std::bad_alloc). The main loop reads sys_IsOutOfMemory() on every pass and
// goes to shutdown in order when it is set.
//
// EngineMain, in outline:
//     sys_ArmOutOfMemoryExit();
//     try { ...start-up and main loop, leaving when sys_IsOutOfMemory()... }
//     catch (const QVOutOfMemoryExit&) {}
//     ...shutdown, each step in a try of its own, so running out of memory
//     again ends only that step; when sys_IsOutOfMemory(), "Out of memory"...
//     sys_DisarmOutOfMemoryExit();
#pragma once

#include <cstddef>
#include <new>

// Thrown only on the armed thread; derived from std::bad_alloc so that code
// which already handles allocation failure sees it as one. Code that catches
// std::bad_alloc on the main thread stops the unwinding, but the flag stays
// raised, so the main loop still shuts down at its next pass.
class QVOutOfMemoryExit : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Makes the calling thread the one that unwinds to EngineMain.
void sys_ArmOutOfMemoryExit();
// No thread unwinds any more (for shutdown, after the exit was taken, and at
// the end of EngineMain).
void sys_DisarmOutOfMemoryExit();
bool sys_IsOutOfMemoryExitArmed();  // armed for the calling thread

// Raises the out-of-memory flag; on the armed thread it then throws
// QVOutOfMemoryExit and does not return. Elsewhere it returns.
void sys_OutOfMemory();
// The out-of-memory flag, raised by any thread.
bool sys_IsOutOfMemory();
// Lowers the flag (a new EngineMain, tests).
void sys_ClearOutOfMemory();

// The runtime's new-handler while at least one install is active: it calls
// sys_OutOfMemory and, where that returns, throws std::bad_alloc.
void sys_InstallNewHandler();
void sys_RemoveNewHandler();

// Null for size 0; otherwise the block, or the out-of-memory exit on failure
// (null on a thread that is not armed).
void* sys_AllocMem(std::size_t size);
void* sys_AllocMemClear(std::size_t size);
void sys_FreeMem(void* block);
