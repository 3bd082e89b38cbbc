/*
 * Finds the video module and resolves its exports into a table of typed function pointers. Load
 * opens the module, fills the table from kEntries, connects memory and sound, and marks the
 * library loaded only when the required entries are all there. A failed Load leaves the table
 * empty, so a later call tries again from the start. When a list of test exports is set, it takes
 * the place of both the module and the symbol lookup.
 */
#include "render/video/bink_library.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/errors/error_report.h"
#include "core/memory/mem.h"

namespace {

// A missing required entry makes Load fail. An optional one may stay null after a successful Load,
// so it has to be tested before use.
struct BinkEntry {
    const char* name;
    bool required;
    void (*store)(BinkFunctions& functions, void* address);
};

// Each instantiation fixes one member at compile time, so functions of different types can share
// the plain store signature in the table. The address is cast to that member's own type, and null
// stays null.
template <auto Member>
void StoreEntry(BinkFunctions& functions, void* address) {
    using Function = std::remove_reference_t<decltype(functions.*Member)>;
    functions.*Member = reinterpret_cast<Function>(address);
}

// The one place that maps the module's names to the entries.
constexpr BinkEntry kEntries[] = {
    {kQVVideoOpenName, true, &StoreEntry<&BinkFunctions::open>},
    {kQVVideoCloseName, true, &StoreEntry<&BinkFunctions::close>},
    {kQVVideoWaitName, true, &StoreEntry<&BinkFunctions::wait>},
    {kQVVideoCopyToBufferName, true, &StoreEntry<&BinkFunctions::copyToBuffer>},
    {kQVVideoDoFrameName, true, &StoreEntry<&BinkFunctions::doFrame>},
    {kQVVideoNextFrameName, true, &StoreEntry<&BinkFunctions::nextFrame>},
    {kQVVideoPauseName, true, &StoreEntry<&BinkFunctions::pause>},
    {kQVVideoSetVideoOnOffName, true, &StoreEntry<&BinkFunctions::setVideoOnOff>},
    {kQVVideoSetSoundOnOffName, true, &StoreEntry<&BinkFunctions::setSoundOnOff>},
    {kQVVideoGotoName, true, &StoreEntry<&BinkFunctions::gotoFrame>},
    {kQVVideoSetMemoryName, false, &StoreEntry<&BinkFunctions::setMemory>},
    {kQVVideoSetSoundSystemName, false, &StoreEntry<&BinkFunctions::setSoundSystem>},
    {kQVVideoOpenDirectSoundName, false, &StoreEntry<&BinkFunctions::openDirectSound>},
};

// Where the module is: QV_VIDEO_MODULE (empty: nowhere), else next to the
// running binary.
bool ModulePath(std::string* path) {
    if (const char* const chosen = std::getenv(kQVVideoModuleEnvVar)) {
        if (!*chosen) return false;
        // dlopen searches the library path for a bare name: keep it a path.
        *path = std::strchr(chosen, '/') ? chosen : std::string("./") + chosen;
        return true;
    }
    char exe[4096];
    if (!os_GetExeDiskPath(exe, sizeof exe)) return false;
    // The folder is kept with its slash: for /opt/game/run the last slash is at index 9, so 10
    // characters remain, /opt/game/, and the module name follows.
    const char* const slash = std::strrchr(exe, '/');
    if (!slash) return false;
    *path = std::string(exe, static_cast<std::size_t>(slash - exe) + 1) + kQVVideoModuleName;
    return true;
}

}  // namespace

void* bink_EngineAlloc(std::size_t bytes) { return mem_Alloc(bytes); }

void bink_EngineFree(void* block) { mem_Free(block); }

BinkLibrary& BinkLibrary::Instance() {
    static BinkLibrary library;
    return library;
}

bool BinkLibrary::OpenModule() {
    // No module is opened here, so module_ stays null and Unload has nothing to free.
    if (testExports_) return true;
    std::string path;
    if (!ModulePath(&path)) return false;
    module_ = os_LoadLibraryDiskPath(path.c_str());
    return module_ != nullptr;
}

void* BinkLibrary::FindExport(const char* name) const {
    if (testExports_) {
        // The list ends at the entry whose name is null.
        for (const BinkTestExport* entry = testExports_; entry->name; ++entry) {
            if (std::strcmp(entry->name, name) == 0) return entry->address;
        }
        return nullptr;
    }
    return os_GetProcAddress(module_, name);
}

bool BinkLibrary::Load() {
    if (loaded_) return true;
    if (!OpenModule()) {
        sys_DebugPrint("Unable to find %s, video playback disabled.\n", kQVVideoModuleName);
        return false;
    }
    bool complete = true;
    // The loop goes on past a missing entry, so each listed slot is written from this module.
    for (const BinkEntry& entry : kEntries) {
        void* const address = FindExport(entry.name);
        entry.store(functions_, address);
        if (entry.required && !address) complete = false;
    }
    // Comes before the sound call, so that what the module allocates from then on uses the
    // engine's allocator.
    if (functions_.setMemory) functions_.setMemory(&bink_EngineAlloc, &bink_EngineFree);
    if (functions_.setSoundSystem && functions_.openDirectSound) {
        functions_.setSoundSystem(functions_.openDirectSound, 0);
    }
    if (!complete) {
        sys_DebugPrint("Invalid %s, video playback disabled.\n", kQVVideoModuleName);
        Unload();
        return false;
    }
    loaded_ = true;
    return true;
}

// Also cleans up after a failed Load. Function pointers copied out earlier are no longer valid
// once the module is freed, so calls into it must have ended.
void BinkLibrary::Unload() {
    if (module_) os_FreeLibrary(module_);
    module_ = nullptr;
    functions_ = BinkFunctions();
    loaded_ = false;
}
