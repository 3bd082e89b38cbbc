/*
 * Interposes dlopen: the program's own definition notes the path under a lock, then calls the
 * loader's version, found with RTLD_NEXT, and DlopenCalls hands back a copy of the list.
 */
#include "dlopen_spy.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace {

// Built on first use, since dlopen may be called before this file's globals would be initialised.
std::mutex& CallsLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

}  // namespace

// Defined in the test program, so the engine's call binds here first.
extern "C" __attribute__((visibility("default"))) void* dlopen(const char* path, int flags) {
    {
        // Released before the real call: a module's initialisers may themselves call dlopen, and
        // this mutex is not recursive.
        std::lock_guard<std::mutex> hold(CallsLock());
        Calls().emplace_back(path ? path : "");
    }
    return RealDlopen(path, flags);
}

void* RealDlopen(const char* path, int flags) {
    using DlopenFn = void* (*)(const char*, int);
    static const auto real = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
    return real(path, flags);
}

std::vector<std::string> DlopenCalls() {
    std::lock_guard<std::mutex> hold(CallsLock());
    return Calls();
}

std::string ModuleNextToExecutable() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1) + "QVMemory.dll";
}
