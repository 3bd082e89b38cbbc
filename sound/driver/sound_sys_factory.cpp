/*
 * Finds a driver module on disk, loads it once per path and makes one driver per module name,
 * which later requests get back. A request without a name first gets one through EnumDrivers and
 * GetDriverList. FindModule then gives the path, LoadKept the module, and the module's export the
 * driver, which joins the factory's list once its Init has succeeded. Loaded modules and live
 * drivers are recorded in lists outside the factory, so its destructor leaves both in place. None
 * of these lists has a lock.
 */
#include "sound/driver/sound_sys_factory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/strings.h"
#include "core/memory/owned.h"
#include "core/modules/bm_module.h"
#include "core/os/engine_path.h"
#include "core/os/os_module.h"
#include "core/os/os_path.h"
#include "core/os/os_time.h"
#include "core/startup/main_window.h"

namespace {

constexpr const char* kCaption = "IQVSoundSys error ...";
constexpr const char* kMayTerminate = "Execution may terminate...";
constexpr const char* kNotFoundText = "Could not find suitable .SND sound driver.\n%s";
constexpr const char* kLoadText = "Failed to load sound driver '%s'.\n%s";
constexpr const char* kNoFuncText = "Failed to find func '%s' for sound driver '%s'.\n%s";
constexpr const char* kNoObjectText = "Failed to instantiate sound driver '%s'.\n%s";
constexpr const char* kInitText = "Failed to initialize sound driver '%s'.\n%s";
constexpr std::uint32_t kEnumBufferBytes = 1023;
constexpr std::size_t kTextBytes = 1024;

ISoundSysFactory* g_factory = nullptr;

void ShowFailure(const char* text) { sys_ShowMessageBoxUtf8(0, text, kCaption); }

void ShowNotFound() {
    char text[kTextBytes];
    std::snprintf(text, sizeof text, kNotFoundText, kMayTerminate);
    ShowFailure(text);
}

void ShowForModule(const char* format, const char* module) {
    char text[kTextBytes];
    std::snprintf(text, sizeof text, format, module, kMayTerminate);
    ShowFailure(text);
}

// Separate from ShowForModule because this text takes the export's name ahead of the module's.
void ShowNoFunc(const char* module) {
    char text[kTextBytes];
    std::snprintf(text, sizeof text, kNoFuncText, kQVSoundSysMakeExport, module, kMayTerminate);
    ShowFailure(text);
}

bool HasFolder(const char* name) {
    for (const char* at = name; *at; ++at) {
        if (plat_IsSeparator(*at)) return true;
    }
    return false;
}

// Modules loaded for drivers, by path: each is loaded once and never let
// go, since the drivers made from it live as long as the process.
struct KeptModule {
    char path[4096] = {};
    LoadedModule* module = nullptr;
    KeptModule* next = nullptr;
};

KeptModule* g_kept = nullptr;

// Paths are compared byte for byte, so two spellings of one path get a record each.
LoadedModule* LoadKept(const char* path) {
    for (const KeptModule* kept = g_kept; kept; kept = kept->next) {
        if (std::strcmp(kept->path, path) == 0) return kept->module;
    }
    QVOwned<KeptModule> kept = qv_MakeOwned<KeptModule>();
    // A path that does not fit is refused, since a shortened copy would not match the same path
    // next time.
    if (!kept || std::strlen(path) >= sizeof kept->path) return nullptr;
    // On failure the record is freed on return and nothing joins the list, so a later call tries
    // the load again.
    if (!bm_LoadModule(path, false, &kept->module)) return nullptr;
    // Its drivers then tell the engine's time, stepped clock included.
    if (auto setClock = reinterpret_cast<SoundSysSetClockFn>(bm_GetProcAddress(kept->module, kQVSoundSysSetClockExport))) {
        // The export is optional: a module without it is kept all the same.
        setClock(&os_GetTimeMS);
    }
    SafeStrcpy(kept->path, path, sizeof kept->path);
    kept->next = g_kept;
    g_kept = kept.release();
    return g_kept->module;
}

// Every driver made and not released, whichever factory made it: they live
// as long as the process, even past the factory's end at exit, when the
// sound manager may still shut its driver down.
struct LiveDriver {
    IQVSoundSys* driver = nullptr;
    LiveDriver* next = nullptr;
};

LiveDriver* g_live = nullptr;

bool KeepAlive(IQVSoundSys* driver) {
    QVOwned<LiveDriver> live = qv_MakeOwned<LiveDriver>();
    if (!live) return false;
    live->driver = driver;
    live->next = g_live;
    g_live = live.release();
    return true;
}

// Frees the record but does not release the driver, which stays with the caller. A driver that is
// not listed changes nothing.
void LetGo(IQVSoundSys* driver) {
    // The walk holds the address of the pointer leading to each record, so the first record is
    // unlinked in the same way as a later one.
    for (LiveDriver** link = &g_live; *link; link = &(*link)->next) {
        if ((*link)->driver == driver) {
            LiveDriver* const live = *link;
            *link = live->next;
            QVOwned<LiveDriver>{live}.reset();
            return;
        }
    }
}

struct LowestName {
    // A copy, since the name handed to the callback lies in EnumDrivers' local buffer and is gone
    // when that returns.
    std::string file;
};

bool KeepLowest(const char* file, const char*, void* user) {
    auto* lowest = static_cast<LowestName*>(user);
    // Order is by byte value, so capitals sort before small letters: "B.dll" is lower than
    // "a.dll".
    if (lowest->file.empty() || std::strcmp(file, lowest->file.c_str()) < 0) lowest->file = file;
    return true;
}

}  // namespace

struct CSoundSysFactory::SoundDriverNode {
    char moduleName[kModulePathChars] = {};
    IQVSoundSys* driver = nullptr;
    SoundDriverNode* next = nullptr;
};

bool ISoundSysFactory::EnumDrivers(SoundDriverEnumFn callback, void* user) {
    char list[kEnumBufferBytes] = {};
    if (!callback || !GetDriverList(list, sizeof list)) return false;
    const char* at = list;
    const char* const end = list + sizeof list;
    // For "SndDrv.dll" with the description "Desc", the name takes bytes 0 to 10 and the
    // description starts at 11. The next entry would start at 16, where the list's closing null
    // ends the loop.
    while (at < end && *at) {
        const char* const description = at + std::strlen(at) + 1;
        if (description >= end) break;
        // A callback that stops the walk early still makes the result true.
        if (!callback(at, description, user)) break;
        at = description + std::strlen(description) + 1;
    }
    return true;
}

CSoundSysFactory::CSoundSysFactory(const char* programFolder) {
    std::string engineFolder;
    if (programFolder) {
        plat_ToEnginePath(programFolder, &engineFolder);
    } else {
        char exe[sizeof programFolder_];
        if (os_GetExeDiskPath(exe, sizeof exe)) {
            // Cutting at the last slash turns the binary's path into its folder. If the path
            // cannot be had, the folder stays empty and FindModule skips it.
            if (char* const slash = std::strrchr(exe, '/')) *slash = '\0';
            plat_ToEnginePath(exe, &engineFolder);
        }
    }
    SafeStrcpy(programFolder_, engineFolder.c_str(), sizeof programFolder_);
}

CSoundSysFactory::~CSoundSysFactory() {
    // The drivers stay: whoever holds one may still use it at exit.
    while (SoundDriverNode* const node = drivers_) {
        drivers_ = node->next;
        // Frees the list node alone; the driver it points to is not released.
        QVOwned<SoundDriverNode>{node}.reset();
    }
}

bool CSoundSysFactory::FindModule(const char* name, char* path, std::uint32_t size) const {
    if (!name || !*name) return false;
    if (HasFolder(name)) {
        // A name with a folder is taken as it stands, with no search in the other folders.
        SafeStrcpy(path, name, size);
        return os_FileExists(path);
    }
    char folder[sizeof programFolder_];
    const char* const folders[] = {programFolder_, os_GetCurrentDir(folder, sizeof folder) ? folder : ""};
    for (const char* const candidate : folders) {
        if (!*candidate) continue;
        const int written = std::snprintf(path, size, "%s\\%s", candidate, name);
        // A result of size or more means the path was cut short, so that folder is passed over
        // rather than testing a wrong path.
        if (written > 0 && static_cast<std::uint32_t>(written) < size && os_FileExists(path)) return true;
    }
    return false;
}

bool CSoundSysFactory::GetDriverList(char* buffer, std::uint32_t length) {
    if (!buffer || length <= 1) return false;
    char path[sizeof programFolder_];
    if (!FindModule(kQVSoundSysModuleName, path, sizeof path)) return false;
    LoadedModule* const module = LoadKept(path);
    if (!module) return false;
    auto describe = reinterpret_cast<SoundSysDescFn>(bm_GetProcAddress(module, kQVSoundSysDescExport));
    if (!describe) return false;
    const char* description = describe();
    if (!description) description = "";
    const std::size_t nameLength = std::strlen(kQVSoundSysModuleName);
    // The name, its terminator, at least an empty description and the list's end.
    if (nameLength + 3 > length) return false;
    // The 3 bytes are the three terminators. A 1023-byte buffer and a 10-character name leave 1010
    // for the description, and 10 + 1 + 1010 + 1 + 1 fills it exactly.
    const std::size_t room = length - nameLength - 3;
    const std::size_t descriptionLength = std::min(std::strlen(description), room);
    std::memcpy(buffer, kQVSoundSysModuleName, nameLength + 1);
    std::memcpy(buffer + nameLength + 1, description, descriptionLength);
    buffer[nameLength + 1 + descriptionLength] = '\0';
    buffer[nameLength + 2 + descriptionLength] = '\0';
    return true;
}

IQVSoundSys* CSoundSysFactory::MakeSoundSys(const char* moduleName) {
    // Declared out here because moduleName may point into its string until the function returns.
    LowestName lowest;
    if (!moduleName || !*moduleName) {
        if (!EnumDrivers(&KeepLowest, &lowest) || lowest.file.empty()) {
            ShowNotFound();
            return nullptr;
        }
        moduleName = lowest.file.c_str();
    }
    // A known driver is returned without another Init. Since a null name has been resolved by now,
    // it finds the same driver as the default module's name given outright.
    for (const SoundDriverNode* node = drivers_; node; node = node->next) {
        if (SafeStrEqualNoCase(node->moduleName, moduleName)) return node->driver;
    }
    char path[sizeof programFolder_];
    LoadedModule* module = nullptr;
    // The length is checked first because the node must store the whole name: a shortened one
    // would not match the next request, and a second driver would be made.
    if (std::strlen(moduleName) >= kModulePathChars || !FindModule(moduleName, path, sizeof path) ||
        !(module = LoadKept(path))) {
        ShowForModule(kLoadText, moduleName);
        return nullptr;
    }
    auto make = reinterpret_cast<SoundSysMakeFn>(bm_GetProcAddress(module, kQVSoundSysMakeExport));
    if (!make) {
        ShowNoFunc(moduleName);
        return nullptr;
    }
    IQVSoundSys* const driver = make();
    if (!driver) {
        ShowForModule(kNoObjectText, moduleName);
        return nullptr;
    }
    // Init comes before the driver is listed, so a driver that failed to start is not found by a
    // later request.
    if (!driver->Init()) {
        // Nobody else has it: it goes at once.
        driver->Release();
        ShowForModule(kInitText, moduleName);
        return nullptr;
    }
    QVOwned<SoundDriverNode> node = qv_MakeOwned<SoundDriverNode>();
    // KeepAlive comes last, when nothing after it can fail, so no live record is left behind for a
    // driver released here.
    if (!node || !KeepAlive(driver)) {
        driver->Release();
        return nullptr;
    }
    SafeStrcpy(node->moduleName, moduleName, sizeof node->moduleName);
    node->driver = driver;
    node->next = drivers_;
    drivers_ = node.release();
    return driver;
}

// Takes the driver off both lists without releasing it. The caller still owns it and releases it
// afterwards; the next request for that module makes a new one.
void CSoundSysFactory::ForgetDriver(IQVSoundSys* driver) {
    LetGo(driver);
    for (SoundDriverNode** link = &drivers_; *link; link = &(*link)->next) {
        if ((*link)->driver == driver) {
            SoundDriverNode* const node = *link;
            *link = node->next;
            QVOwned<SoundDriverNode>{node}.reset();
            return;
        }
    }
}

namespace {

// The process's factory: it points GetSoundSysFactory at itself while it lives.
struct FactoryHolder {
    CSoundSysFactory factory;
    FactoryHolder() { g_factory = &factory; }
    ~FactoryHolder() {
        // Another factory may have been set in the meantime, and that pointer is left alone.
        if (g_factory == &factory) g_factory = nullptr;
    }
};

FactoryHolder g_holder;

}  // namespace

ISoundSysFactory* GetSoundSysFactory() { return g_factory; }

// Ownership does not change hands: the caller keeps its factory alive while it is set, and can put
// the returned one back.
ISoundSysFactory* SetSoundSysFactory(ISoundSysFactory* factory) {
    ISoundSysFactory* const before = g_factory;
    g_factory = factory;
    return before;
}
