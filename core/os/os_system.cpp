/*
 * Answers small questions about the machine and the calling thread, and passes debugging text on.
 * All of that text goes through WriteDebugOutput, which gives it to the hook first and then, for
 * warnings or when the environment asks for it, to standard error. The hook, its user pointer and
 * the environment setting live in one object behind one lock. The remaining calls keep no state
 * and ask the system each time.
 */
#include "core/os/os_system.h"

#include <pthread.h>
#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstdlib>
#include <cstring>

#include "core/os/lock.h"

namespace {

constexpr std::size_t kThreadNameMax = 15;

struct DebugOutput {
    CCriticalSection lock;
    OsDebugOutputHook hook = nullptr;
    void* user = nullptr;
    bool toStandardError = false;

    // Runs once, when Output() is first used, so a later change of the variable has no effect.
    // Unset, empty and exactly "0" mean off; "00" or "no" mean on.
    DebugOutput() {
        const char* value = std::getenv("QV_DEBUG_OUTPUT");
        toStandardError = value && *value && std::strcmp(value, "0") != 0;
    }
};

// Never destroyed: output may come from other static objects' destructors.
DebugOutput& Output() {
    static DebugOutput* const output = new DebugOutput;
    return *output;
}

}  // namespace

std::uint32_t os_GetPlatformId() { return kOsPlatformId; }

void os_Yield() { ::sched_yield(); }

void os_SetThreadName(const char* name) {
    if (!name) return;
    char shortName[kThreadNameMax + 1];
    std::strncpy(shortName, name, kThreadNameMax);
    shortName[kThreadNameMax] = '\0';
    ::pthread_setname_np(::pthread_self(), shortName);
}

namespace {

void WriteDebugOutput(const char* text, bool toStandardError) {
    if (!text) return;
    DebugOutput& output = Output();
    // Held through the hook call and the write, so a hook cannot be replaced while it runs.
    CScopedLock guard(output.lock);
    if (output.hook) output.hook(text, output.user);
    if (toStandardError || output.toStandardError) {
        const std::size_t length = std::strlen(text);
        // An empty text still reached the hook; here it must stop, because the line-feed test
        // reads text[length - 1].
        if (length == 0) return;
        // Every print is a line of its own, as in the console; one write per
        // text, so lines of two threads do not interleave.
        char lineFeed = '\n';
        iovec parts[2] = {{const_cast<char*>(text), length}, {&lineFeed, 1}};
        // "abc" goes out as two parts, "abc\n" as one, so no blank line follows.
        const int count = text[length - 1] == '\n' ? 1 : 2;
        if (::writev(STDERR_FILENO, parts, count) < 0) return;
    }
}

}  // namespace

void os_DebugOutput(const char* text) { WriteDebugOutput(text, false); }

void os_WarningOutput(const char* text) { WriteDebugOutput(text, true); }

void os_SetDebugOutputHook(OsDebugOutputHook hook, void* user) {
    DebugOutput& output = Output();
    CScopedLock guard(output.lock);
    output.hook = hook;
    output.user = user;
}

std::uint64_t os_GetPhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value, which the casts would turn into a huge size.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint32_t os_GetProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1u;
}

std::uint64_t os_ReadTimeStampCounter() { return __rdtsc(); }
