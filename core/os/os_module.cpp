#include "core/os/os_module.h"

#include <dlfcn.h>
#include <link.h>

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

struct NameSearch {
    std::string_view name;
    bool found;
};

int CompareModuleName(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<NameSearch*>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    const char* base = std::strrchr(info->dlpi_name, '/');
    base = base ? base + 1 : info->dlpi_name;
    if (plat_NamesEqualNoCase(base, search->name)) {
        search->found = true;
        return 1;
    }
    return 0;
}

}  // namespace

OsModule os_LoadLibrary(const char* name) {
    std::string path;
    if (!name || !LoadablePath(name, &path)) return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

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
    if (!module || !name) return nullptr;
    return ::dlsym(module, name);
}
