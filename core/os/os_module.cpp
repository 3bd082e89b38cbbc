/*
 * Loads, finds and releases ELF modules through the dl* calls, and answers the disk-path questions
 * that go with them. An engine path is first turned into a disk path that contains a '/', then
 * handed to the disk-path loader, where the file check runs ahead of dlopen. A refusal by that
 * check is kept per thread, so the error getter can report it in place of dlerror; read it on the
 * thread that made the load.
 */
#include "core/os/os_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core/os/os_path.h"
#include "core/os/engine_path.h"

namespace {

// dlopen searches the library path for a name without '/': always give one.
bool LoadablePath(const char* name, std::string* path) {
    if (!os_ToDiskPath(name, path)) return false;
    if (path->find('/') == std::string::npos) path->insert(0, "./");
    return true;
}

bool HasSeparator(const char* name) {
    for (const char* p = name; *p; ++p) {
        if (plat_IsSeparator(*p)) return true;
    }
    return false;
}

// Why the last load of this thread was refused before reaching the loader.
thread_local const char* tRefusal = nullptr;

struct NameSearch {
    std::string_view name;
    bool found;
};

int CompareModuleName(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<NameSearch*>(data);
    // The main program is commonly listed with an empty name, which leaves nothing to compare.
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    const char* base = std::strrchr(info->dlpi_name, '/');
    base = base ? base + 1 : info->dlpi_name;
    if (plat_NamesEqualNoCase(base, search->name)) {
        search->found = true;
        // A nonzero result ends the walk of dl_iterate_phdr; 0 moves on to the next module.
        return 1;
    }
    return 0;
}

}  // namespace

OsModule os_LoadLibrary(const char* name) {
    std::string path;
    if (!name || !LoadablePath(name, &path)) return nullptr;
    return os_LoadLibraryDiskPath(path.c_str());
}

OsModule os_LoadLibraryDiskPath(const char* diskPath) {
    // An earlier refusal would otherwise hide the error of this load.
    tRefusal = nullptr;
    if (!diskPath || !*diskPath) return nullptr;
    // A path without '/' names a library on the search path, which is the
    // system's to vouch for; every file of ours is checked before mapping.
    if (std::strchr(diskPath, '/') && ::access(diskPath, F_OK) == 0 && !os_IsLoadableModuleFile(diskPath)) {
        tRefusal = "not a complete shared object for this machine";
        return nullptr;
    }
    // A missing file gets here too, so that dlerror describes the failure.
    return ::dlopen(diskPath, RTLD_NOW | RTLD_LOCAL);
}

const char* os_GetModuleLoadError() {
    if (const char* const refusal = tRefusal) {
        tRefusal = nullptr;
        return refusal;
    }
    return ::dlerror();
}

bool os_GetExeDiskPath(char* out, std::size_t capacity) {
    if (!out || capacity == 0) return false;
    const ssize_t length = ::readlink("/proc/self/exe", out, capacity);
    // readlink adds no terminator and cuts silently, so a length equal to the capacity counts as
    // not fitting: 16 bytes hold at most 15 characters.
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity) {
        out[0] = '\0';
        return false;
    }
    out[length] = '\0';
    return true;
}

bool os_DiskPathExists(const char* diskPath) { return diskPath && ::access(diskPath, F_OK) == 0; }

bool os_FreeLibrary(OsModule module) { return module && ::dlclose(module) == 0; }

bool os_IsModuleLoaded(const char* name) {
    if (!name || !*name) return false;
    if (HasSeparator(name)) {
        std::string path;
        if (!LoadablePath(name, &path)) return false;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!module) return false;
        ::dlclose(module);  // RTLD_NOLOAD still counts a reference
        return true;
    }
    NameSearch search{name, false};
    ::dl_iterate_phdr(&CompareModuleName, &search);
    return search.found;
}

OsModule os_GetExeModule() {
    static void* const exe = ::dlopen(nullptr, RTLD_NOW);
    return exe;
}

void* os_GetProcAddress(OsModule module, const char* name) {
    // glibc reads a null handle as RTLD_DEFAULT, which would search the global scope instead of
    // one module.
    if (!module || !name) return nullptr;
    return ::dlsym(module, name);
}
