#include "client/client_mgr.h"

#include "client/client_shell_module.h"
#include "client/engine_settings.h"
#include "core/modules/bm_module.h"
#include "core/console/client_console.h"
#include "core/startup/client_globals.h"
#include "core/startup/config_startup.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "client/client_settings.h"
#include "core/errors/error_report.h"
#include "core/errors/error_show.h"
#include "core/errors/error_text.h"
#include "core/memory/owned.h"
#include "core/base/strings.h"
#include "core/os/sys_system.h"
#include "core/os/os_time.h"
#include "core/os/sys_version.h"
#include "core/timers/timer_interface.h"
#include "files/archive/archive_config.h"
#include "files/manager/file_mgr.h"
#include "objects/models/model_db.h"
#include "objects/models/model_resource_handler.h"
#include "qv_command_line.h"
#include "qv_client_shell.h"
#include "render/render_bridge.h"
#include "render/world/render_world_data.h"
#include "world/physics/physics_system.h"

namespace {

QV_HOLDER(IClientShell, g_pClientShell, kClientShellName, kClientShellVersion);

constexpr QVResult kFlagsMask = ERROR_DISCONNECT | ERROR_SHUTDOWN;
constexpr std::size_t kVersionChars = 32;

}  // namespace

CClientMgr* g_pClientMgr = nullptr;

CClientMgr* CreateClientMgr() {
    QVOwned<CClientMgr> manager = qv_MakeOwned<CClientMgr>();
    if (!manager) return nullptr;
    g_pClientMgr = manager.release();
    return g_pClientMgr;
}

void DeleteClientMgr(CClientMgr* manager) {
    if (!manager) return;
    QVOwned<CClientMgr>{manager}.reset();
    if (g_pClientMgr == manager) g_pClientMgr = nullptr;
}

CClientMgr::CClientMgr() : constructedMs_(os_GetTimeMS()) {}

// A manager deleted without Term still gives its module back.
CClientMgr::~CClientMgr() { FreeClientModule(); }

QVResult CClientMgr::Init(const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                          const char* const* configFiles) {
    InstallDefaultNetHandler();
    r_ResetRenderBridge();
    // The client world reads its render section through the renderer.
    r_InstallWorldRenderHooks();
    if (!StartPhysics()) return QV_ERROR;
    if (!CreateMainTimer()) return QV_ERROR;
    const QVResult mounted = MountGameResources(commandLine);
    if (mounted != QV_OK) return mounted;
    const QVResult loaded = LoadClientGameModule();
    if (loaded != QV_OK) {
        ProcessError(loaded | ERROR_SHUTDOWN);
        return loaded;
    }
    InitClientConsole();
    RunVersionLine();
    if (sys_IsInputEnabled() && !InitInput()) {
        ProcessError(QV_CANTINITIALIZEINPUT | ERROR_SHUTDOWN);
        return sys_ReportError(kReportFailure, QV_CANTINITIALIZEINPUT, "CClientMgr::Init", " ");
    }
    RunConfigurationPasses(commandLine, fileCount, configFiles);
    RegisterModelHandler();
    return NotifyEngineInitialized();
}

// The client's net manager is not built yet: no handler to install.
void CClientMgr::InstallDefaultNetHandler() {}

bool CClientMgr::StartPhysics() { return CPhysicsSystem::Instance().Init(); }

// The game module loaded next creates its timers through "IQVTimer.Client",
// so the side is bound before it.
bool CClientMgr::CreateMainTimer() {
    if (!timers_.Init(constructedMs_)) return false;
    timer_SetClientSide(&timers_);
    return true;
}

// The game resources from the archive list and the command line (27 when
// they cannot be mounted).
QVResult CClientMgr::MountGameResources(const ICommandLineArgs* commandLine) {
    return ::MountGameResources(commandLine);
}

// The client game module, which must register its IClientShell.
QVResult CClientMgr::LoadClientGameModule() { return InitClientShellQN(*this); }

void CClientMgr::FreeClientModule() {
    LoadedModule* const module = clientModule_;
    clientModule_ = nullptr;
    bm_FreeModule(module);
}

void CClientMgr::InitClientConsole() {
    // Every subsystem's settings, in one table, before the store binds them.
    if (!JoinEngineSettings()) sys_DebugPrint("Warning: The engine variable table is incomplete");
    consoleUp_ = con_InitClientConsole();
    con_ReserveViewLines();
}

void CClientMgr::RunVersionLine() {
    EngineVersion version;
    char text[kVersionChars] = "";
    if (sys_GetEngineVersion(&version) == 0) version.GetString(text, sizeof(text));
    SafeSprintf(versionLine_, sizeof(versionLine_), "version %s", text);
    if (consoleUp_) con_ExecuteLine(con_GetClientConsole(), versionLine_, 0, 0);
}

// The input devices are not built yet.
bool CClientMgr::InitInput() { return true; }

// The two configuration passes: every file, then the command line's "+"
// groups, with option 2 (variables, marked for saving); then again with
// option 1.
void CClientMgr::RunConfigurationPasses(const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                                        const char* const* configFiles) {
    if (!consoleUp_) return;
    if (configFiles && fileCount > static_cast<std::uint32_t>(kStartupSettingsFile) &&
        configFiles[kStartupSettingsFile]) {
        SafeStrcpy(settingsFile_, configFiles[kStartupSettingsFile], sizeof(settingsFile_));
    }
    con_RunStartupConfig(con_GetClientConsole(), static_cast<std::int32_t>(fileCount), configFiles, commandLine);
}

void CClientMgr::SaveSettings() {
    if (!consoleUp_ || !settingsFile_[0]) return;
    if (!con_SaveStartupConfig(con_GetClientConsole(), settingsFile_)) {
        sys_DebugPrint("Unable to save the settings to %s", settingsFile_);
    }
}

void CClientMgr::RegisterModelHandler() {
    if (!model_RegisterAssetHandler()) sys_DebugPrint("Warning: The model file type is already registered");
}

// The render-mode record the shell is told about is not built yet.
QVResult CClientMgr::NotifyEngineInitialized() { return QV_OK; }

QVResult CClientMgr::Update() {
    // No client time passes while the application is inactive; the roots
    // take the whole gap, bounded by each timer's maximum step, once it is
    // active again.
    timers_.ClientFrame(sys_IsAppActive());
    // The frame's own pause; any value other than a positive one does not sleep.
    if (cv::ClientSleepMS > 0) sys_Sleep(static_cast<std::uint32_t>(cv::ClientSleepMS));
    return QV_OK;
}

void CClientMgr::Term() {
    if (g_pClientShell) g_pClientShell->OnEngineTerm();
    // The session, the game's console programs, objects, input, sound,
    // graphs and networking are not built yet.
    FreeClientModule();
    SaveSettings();
    con_TermClientConsole();
    consoleUp_ = false;
    r_ResetRenderBridge();
    // Models hold physics shapes: they go before the physics kit.
    model_UnregisterAssetHandler();
    CModelDB::Instance().Shutdown();
    CPhysicsSystem::Instance().Term();
    GetFileMgr().Term();
    timer_UnbindSide(&timers_);
    timers_.Term();
}

void CClientMgr::SetError(QVResult code, std::initializer_list<const char*> inserts) {
    sys_GetErrorText(errorText_, kClientErrorTextUnits, code, inserts);
}

QVResult CClientMgr::ProcessError(QVResult flags) {
    const QVResult code = flags & ~kFlagsMask;
    if (flags & ERROR_DISCONNECT) {
        if (g_pClientShell) g_pClientShell->OnEvent(CLIENTSHELL_EVENT_ERROR, code);
        // No session exists yet to end.
        sys_ShowError(errorText_);
        return 0;
    }
    if (flags & ERROR_SHUTDOWN) {
        if (g_pClientShell) g_pClientShell->OnEvent(CLIENTSHELL_EVENT_ERROR, code);
        r_TermRender();
        sys_Quit(errorText_);
        return 1;
    }
    return 0;
}
