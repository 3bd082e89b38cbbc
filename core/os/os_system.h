// The running system and the calling thread.
#pragma once

#include <cstdint>

// The platform id the engine was written against for its family of systems;
// the same value everywhere here.
inline constexpr std::uint32_t kOsPlatformId = 2;
std::uint32_t os_GetPlatformId();

// Gives up the rest of the thread's time slice.
void os_Yield();

// Names the calling thread for debuggers and process lists (the system keeps
// the first 15 characters).
void os_SetThreadName(const char* name);

// Debugging output, written as given (no line end is added). It goes to the
// hook when one is set, and to standard error only when the environment
// variable QV_DEBUG_OUTPUT is set to a value other than "0".
using OsDebugOutputHook = void (*)(const char* text, void* user);
void os_DebugOutput(const char* text);
void os_SetDebugOutputHook(OsDebugOutputHook hook, void* user);
// Debugging output a user must see even without QV_DEBUG_OUTPUT: to the hook
// and to standard error, once either way.
void os_WarningOutput(const char* text);

// The machine: physical memory in bytes and online processors (at least 1).
std::uint64_t os_GetPhysicalMemoryBytes();
std::uint32_t os_GetProcessorCount();
// The processor's time-stamp counter.
std::uint64_t os_ReadTimeStampCounter();
