// The client manager's Init and Term, each in its order.
#include <cstring>

#include "client/commands/client_commands.h"
#include "client/engine_settings.h"
#include "client/graphs/frame_rate_graph.h"
#include "client/interface/client_session_slots.h"
#include "client/interface/renderer_material_source.h"
#include "client/manager/client_glue.h"
#include "client/input/input_mgr.h"
#include "client/manager/client_mgr.h"
#include "client/manager/client_replication.h"
#include "client/manager/client_shell_module.h"
#include "client/manager/client_sound_glue.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/console/console_view.h"
#include "core/console/error_log.h"
#include "core/errors/error_report.h"
#include "core/graphs/perf_graph_mgr.h"
#include "core/os/sys_version.h"
#include "core/startup/client_globals.h"
#include "core/startup/config_startup.h"
#include "core/timers/timer_interface.h"
#include "files/archive/archive_config.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "render/effects/shader_mgr.h"
#include "net/replication/client_id_table.h"
#include "objects/base/object_types.h"
#include "objects/models/model_db.h"
#include "objects/models/model_resource_handler.h"
#include "qv_client_shell.h"
#include "qv_command_line.h"
#include "render/render_bridge.h"
#include "render/world/render_world_data.h"
#include "sound/sound_mgr.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);
QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

constexpr std::size_t kVersionChars = 32;

// Prints reach the game from any thread, one at a time under the output
// lock; the hook is removed before the module goes.
void ForwardConsolePrint(QVConsolePrintRecord* record) {
    if (g_pGameShell) g_pGameShell->OnConsolePrint(record);
}

// The client's objects accept every reference: nothing waits for removal.
class CClientRefLinker final : public IObjectRefLinker {
public:
    QVResult LinkObjRef(CObjectRef&, CQVObject&) override { return QV_OK; }
};

CClientRefLinker g_refLinker;

CQVObject* FindClientObject(std::uint16_t id) { return g_pClientMgr ? g_pClientMgr->FindObject(id) : nullptr; }

bool IsDeclaredCommand(const ConsoleState& state, const ConsoleCommand& command) {
    for (std::int32_t i = 0; i < state.commandDeclCount; ++i) {
        if (SafeStrEqualNoCase(state.commandDecls[i].name, command.name)) return true;
    }
    return false;
}

}  // namespace

QVResult CClientMgr::Init(const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                          const char* const* configFiles) {
    netMgr_.SetNetHandler(&defaultNetHandler_);
    InstallHooks();
    r_ResetRenderBridge();
    r_SetRenderGlueHooks(cl_RenderGlueHooks());
    // The renderer's console programs are the client interface's to register.
    r_SetConsoleProgramRegistrar(cl_RegisterConsoleProgram);
    // The client world and its models read their render sections through the
    // renderer.
    r_InstallWorldRenderHooks();
    r_InstallModelRenderHooks();
    cl_SetMaterialSource(&cl_RendererMaterialSource());
    FreeClientModule();
    lastBandwidth_ = 0;
    if (!StartPhysics()) return QV_ERROR;
    if (!CreateMainTimer()) return QV_ERROR;
    const QVResult mounted = MountGameResources(commandLine);
    if (mounted != QV_OK) return mounted;
    const QVResult loaded = LoadClientGameModule();
    if (loaded != QV_OK) {
        ProcessError(loaded | ERROR_SHUTDOWN);
        return loaded;
    }
    con_SetGameHook(&ForwardConsolePrint);
    InitClientConsole();
    RunVersionLine();
    if (sys_IsInputEnabled() && !InitInput()) {
        ProcessError(QV_CANTINITIALIZEINPUT | ERROR_SHUTDOWN);
        return sys_ReportError(kReportFailure, QV_CANTINITIALIZEINPUT, "CClientMgr::Init", " ");
    }
    RunConfigurationPasses(commandLine, fileCount, configFiles);
    touchRecord_ = nullptr;
    RegisterModelHandler();
    return NotifyEngineInitialized();
}

void CClientMgr::InstallHooks() {
    obj_SetRefLinker(false, &g_refLinker);
    obj_SetObjectFinder(false, &FindClientObject);
    world_GetSharedBSP().SetFreeUnusedSoundsAndMaterials(&FreeUnusedSoundsAndMaterials);
    replicationIds_->SetCallbacks(cl_ReplicationCallbacks(*this));
    const MessageObjectHooks objectHooks = cl_ObjectHooks(*this);
    msg_SetObjectHooks(MessageFamily::Client, &objectHooks);
    cl_InstallSoundHooks();
}

void CClientMgr::RemoveHooks() {
    r_SetRenderGlueHooks(RenderGlueHooks{});
    r_RemoveModelRenderHooks();
    SetClientCommandHooks(ClientCommandHooks{});
    obj_SetRefLinker(false, nullptr);
    obj_SetObjectFinder(false, nullptr);
    world_GetSharedBSP().SetFreeUnusedSoundsAndMaterials(nullptr);
    replicationIds_->SetCallbacks(ClientReplicationCallbacks{});
    msg_SetObjectHooks(MessageFamily::Client, nullptr);
    cl_RemoveSoundHooks();
}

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

void CClientMgr::InitClientConsole() {
    // Every subsystem's settings, in one table, before the store binds them.
    if (!JoinEngineSettings()) sys_DebugPrint("Warning: The engine variable table is incomplete");
    RegisterClientCommands();
    consoleUp_ = con_InitClientConsole();
    con_ReserveViewLines();
    SetClientCommandHooks(cl_ClientCommandHooks());
    // The window opens when the renderer starts: before it there is no font.
}

void CClientMgr::RunVersionLine() {
    EngineVersion version;
    char text[kVersionChars] = "";
    if (sys_GetEngineVersion(&version) == 0) {
        versionMajor_ = static_cast<std::int32_t>(version.major);
        versionMinor_ = static_cast<std::int32_t>(version.minor);
        version.GetString(text, sizeof(text));
    }
    SafeSprintf(versionLine_, sizeof(versionLine_), "version %s", text);
    if (consoleUp_) con_ExecuteLine(con_GetClientConsole(), versionLine_, 0, 0);
}

bool CClientMgr::InitInput() { return input_ && input_->Init(); }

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

// The game is told the configured render mode, and fills the application
// GUID the client's peers compare.
QVResult CClientMgr::NotifyEngineInitialized() {
    if (!g_pGameShell) return QV_OK;
    RenderMode mode;
    GetRenderMode(&mode);
    QVGuid guid;
    const QVResult result = g_pGameShell->OnEngineInitialized(&mode, &guid);
    netMgr_.SetAppGuid(guid.bytes);
    return result;
}

void CClientMgr::RemoveGameConsolePrograms() {
    if (!consoleUp_) return;
    ConsoleState* const console = con_GetClientConsole();
    ConsoleCommand* command = con_FirstCommand(console);
    while (command) {
        ConsoleCommand* const next = con_NextCommand(console, command);
        if ((command->flags & kGameConsoleProgramFlag) && !IsDeclaredCommand(*console, *command)) {
            con_RemoveProgram(console, command);
        }
        command = next;
    }
}

void CClientMgr::Term() {
    if (g_pGameShell) g_pGameShell->OnEngineTerm();
    EndShell();
    pendingDeleteShell_.reset();
    RemoveGameConsolePrograms();
    con_SetGameHook(nullptr);
    FreeClientModule();
    // The module that held the graphs is gone: they all go, whatever
    // references remain.
    ClearPerfGraphList();
    RemoveAllObjects();
    if (input_) input_->Term();
    GetSoundMgr()->TermSound(true);
    ReleaseFrameRateGraph(frameRateGraph_);
    netMgr_.Term();
    SaveSettings();
    con_CloseView(true);
    SetClientCommandHooks(ClientCommandHooks{});
    // The renderer's shutdown below must not register into the ended console.
    r_SetConsoleProgramRegistrar(nullptr);
    con_TermClientConsole();
    consoleUp_ = false;
    // The objects are gone: their models' render data goes while the device
    // that holds its buffers is still there.
    CModelDB::Instance().FreeUnusedModels();
    if (g_RenderBridge.FreeSceneResources) g_RenderBridge.FreeSceneResources();
    if (g_pSharedWorld) g_pSharedWorld->UnloadWorldAssets();
    if (g_RenderBridge.ShutdownRenderer) g_RenderBridge.ShutdownRenderer();
    g_RenderBridge.RendererStarted = 0;
    r_ResetRenderBridge();
    cl_SetMaterialSource(nullptr);
    model_UnregisterAssetHandler();
    GetResourceMgr().Term();
    objectIds_.clear();
    RemoveHooks();
    // Models hold physics shapes: they go before the physics kit.
    CModelDB::Instance().Shutdown();
    CPhysicsSystem::Instance().Term();
    if (g_pClientFiles) g_pClientFiles->Term();
    GetFileMgr().Term();
    errlog_Close();
    timer_UnbindSide(&timers_);
    timers_.Term();
    // What the configuration and the console set goes with them: a later
    // manager in this process starts from the defaults, as the first did.
    ResetEngineSettings();
}
