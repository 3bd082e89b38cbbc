/*
 * Keeps the table of functions through which start-up reaches the subsystems above the core, and
 * the current client manager pointer. A table has its null members filled before it is stored, so
 * callers can call a hook without a null check. Installing a table replaces the whole of it:
 * members left null go back to the defaults, not to what was installed before.
 */
#include "core/startup/startup_hooks.h"

#include "core/os/os_path.h"
#include "core/base/strings.h"
#include "core/os/sys_system.h"

namespace {

CClientMgr* NoClientMgr() { return nullptr; }
// Returns an error, unlike the update and render defaults, so a missing initialisation cannot pass
// for a success.
QVResult InitNothing(CClientMgr*, const ICommandLineArgs*, std::uint32_t, const char* const*) { return QV_ERROR; }
QVResult UpdateNothing(CClientMgr*) { return QV_OK; }
void TouchNothing(CClientMgr*) {}
bool IsFalse() { return false; }
QVResult ReturnOk() { return QV_OK; }
void DoNothingAtAll() {}
void StopNothing(bool) {}

StartupHooks WithDefaults(const StartupHooks& given) {
    StartupHooks hooks = given;
    if (!hooks.systemInit) hooks.systemInit = sys_Init;
    if (!hooks.systemTerm) hooks.systemTerm = sys_Term;
    if (!hooks.createClientMgr) hooks.createClientMgr = NoClientMgr;
    if (!hooks.initClientMgr) hooks.initClientMgr = InitNothing;
    if (!hooks.updateClientMgr) hooks.updateClientMgr = UpdateNothing;
    if (!hooks.termClientMgr) hooks.termClientMgr = TouchNothing;
    if (!hooks.deleteClientMgr) hooks.deleteClientMgr = TouchNothing;
    if (!hooks.userFilePath) hooks.userFilePath = sys_DefaultUserFilePath;
    if (!hooks.isRendererInitialised) hooks.isRendererInitialised = IsFalse;
    if (!hooks.restartRender) hooks.restartRender = ReturnOk;
    if (!hooks.termRender) hooks.termRender = ReturnOk;
    if (!hooks.isSoundInitialised) hooks.isSoundInitialised = IsFalse;
    if (!hooks.pauseSounds) hooks.pauseSounds = DoNothingAtAll;
    if (!hooks.resumeSounds) hooks.resumeSounds = DoNothingAtAll;
    if (!hooks.stopAllSounds) hooks.stopAllSounds = StopNothing;
    return hooks;
}

// Built on the first call, so the table is ready even for a static object that uses it during
// program start.
StartupHooks& Hooks() {
    static StartupHooks hooks = WithDefaults(StartupHooks{});
    return hooks;
}

CClientMgr* g_clientMgr = nullptr;

}  // namespace

void sys_SetStartupHooks(const StartupHooks& hooks) { Hooks() = WithDefaults(hooks); }

const StartupHooks& sys_GetStartupHooks() { return Hooks(); }

void sys_DefaultUserFilePath(const char* name, char* out, std::size_t size) {
    if (!out || size == 0) return;
    // Without a user folder the buffer becomes an empty string, and the append below then yields
    // the bare name.
    if (!os_GetUserDataFolder(out, size)) out[0] = 0;
    SafeStrcat(out, name, size);
}

CClientMgr* sys_GetClientMgr() { return g_clientMgr; }

void sys_SetClientMgr(CClientMgr* manager) { g_clientMgr = manager; }
