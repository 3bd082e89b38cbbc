#include "core/startup/engine_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/startup/core_settings.h"
#include "core/startup/input_backends.h"
#include "core/errors/error_show.h"
#include "core/startup/main_window.h"
#include "core/startup/registry_listing.h"
#include "core/os/os_path.h"
#include "core/os/os_system.h"
#include "core/os/single_instance.h"
#include "core/os/stepped_clock.h"
#include "core/os/close_signals.h"
#include "core/startup/startup_hooks.h"
#include "core/base/strings.h"
#include "core/memory/sys_memory.h"
#include "core/os/sys_system.h"
#include "qv_command_line.h"

namespace {

QV_HOLDER(ICommandLineArgs, g_pCommandLine, kCommandLineArgsName, kCommandLineArgsVersion);

constexpr const char* kErrorCaption = "Error";
constexpr const char* kCommandLineText = "Error processing command line.";
constexpr const char* kSystemModulesText = "Unable to initialize system-dependent modules.";
constexpr const char* kUnknownEngineErrorText = "Unknown error initializing engine.";
constexpr const char* kGameResourcesText = "Failed to initialize client - unable to load game resources.";
constexpr const char* kUnknownClientErrorText = "Failed to initialize client - unknown error.";
constexpr const char* kOutOfMemoryText = "Out of memory";
constexpr const char* kDefaultConfigFile = "autoexec.cfg";
constexpr const char* kDefaultDisplayFile = "display.cfg";
constexpr const char* kDefaultSettingsFile = "settings.cfg";

// Present when the lookup gives any text, also the empty text of an option
// that ends the command line.
const char* FindOption(const char* name) { return g_pCommandLine ? g_pCommandLine->FindOption(name) : nullptr; }
const char* FindArgValue(const char* word) { return g_pCommandLine ? g_pCommandLine->FindArgValue(word) : nullptr; }

void ShowErrorBox(const char* text) { sys_ShowMessageBoxUtf8(0, text, kErrorCaption); }

// A box without a caption shows the system's "Error".
const char* CaptionOf(const char* title) { return title ? title : kErrorCaption; }

// sys_ShowError's view of the window layer.
void ShowErrorMessageBox(const char16_t* text, const char* caption) { sys_MessageBox(text, caption); }
bool IsRendererUp() { return sys_GetStartupHooks().isRendererInitialised(); }
const char* CurrentWindowTitle() {
    return g_ClientGlobals.windowTitle ? g_ClientGlobals.windowTitle : kProductTitle;
}

// The "workingdir" folder as first entered, so that applying the option
// again enters that same folder rather than a relative name below it; and
// whether a folder that could not be entered was reported.
struct WorkingDirState {
    char entered[4096];
    bool warned;
};
WorkingDirState g_workingDir{};

void ApplyWorkingDir() {
    const char* folder = FindOption("workingdir");
    if (!folder || !*folder) return;
    WorkingDirState& state = g_workingDir;
    if (state.entered[0] && os_SetCurrentDir(state.entered)) return;
    if (os_SetCurrentDir(folder)) {
        if (!os_GetCurrentDir(state.entered, sizeof(state.entered))) state.entered[0] = '\0';
        return;
    }
    if (state.warned) return;
    state.warned = true;
    char start[sizeof(state.entered)];
    std::string startDisk;
    if (!os_GetCurrentDir(start, sizeof(start)) || !os_ToDiskPath(start, &startDisk)) startDisk = "the start folder";
    char text[2 * sizeof(state.entered)];
    std::snprintf(text, sizeof(text), "Warning: the working folder '%s' %s; going on in '%s'.\n", folder,
                  os_IsDirectory(folder) ? "cannot be entered" : "does not exist", startDisk.c_str());
    os_WarningOutput(text);
}

std::int32_t RunMainLoop(const PlatformRect& desktop) {
    ClientGlobals& globals = g_ClientGlobals;
    const StartupHooks& hooks = sys_GetStartupHooks();
    IPlatformWindow* const backend = sys_GetWindowBackend();
    CClientMgr* const manager = sys_GetClientMgr();
    for (;;) {
        // Another thread ran out of memory: shut down in order.
        if (sys_IsOutOfMemory()) return 0;
        if (globals.focusLost) sys_Sleep(kInactiveSleepMs);
        if (hooks.updateClientMgr(manager) != QV_OK) return 0;
        os_StepClock();
        // A mouse read in relative motion needs no warp, and a warp would
        // show up as motion.
        IPlatformInput* const input = sys_GetInputBackend();
        if (cv::CursorCenter != 0 && !globals.focusLost && !(input && input->IsMouseRelative())) {
            backend->SetCursorPos(desktop.left + desktop.Width() / 2, desktop.top + desktop.Height() / 2);
        }
        std::int32_t exitCode = 0;
        if (sys_PumpMessages(&exitCode)) return exitCode;
    }
}

enum class StartOutcome { SystemFailed, Ended };

// EngineMain's steps from the working folder to the end of the main loop.
StartOutcome StartAndRun(EngineInstance instance, std::int32_t* exitCode) {
    ClientGlobals& globals = g_ClientGlobals;
    const StartupHooks& hooks = sys_GetStartupHooks();
    IPlatformWindow* const backend = sys_GetWindowBackend();

    g_workingDir = WorkingDirState{};
    ApplyWorkingDir();
    globals.inputEnabled = 1;
    const std::uint32_t systemResult = hooks.systemInit();
    if (systemResult != 0) {
        ShowErrorBox(systemResult == 1 ? kSystemModulesText : kUnknownEngineErrorText);
        return StartOutcome::SystemFailed;
    }

    globals.instance = instance;
    CClientMgr* const manager = hooks.createClientMgr();
    if (!manager) {
        // Nothing runs without the client manager: its failed allocation is
        // the out-of-memory exit (this call unwinds on the armed thread).
        sys_OutOfMemory();
        return StartOutcome::Ended;
    }
    sys_SetClientMgr(manager);

    globals.appActive = 1;
    const char* title = FindOption("windowtitle");
    globals.windowTitle = title ? title : kProductTitle;
    sys_SetBreakOnError(FindOption("breakonerror") != nullptr);

    const PlatformRect desktop = backend->GetDesktopRect();
    WindowCreateInfo info;
    info.className = kMainWindowClass;
    info.title = globals.windowTitle;
    info.width = kMainWindowWidth;
    info.height = kMainWindowHeight;
    info.x = desktop.left + (desktop.Width() - kMainWindowWidth) / 2;
    info.y = desktop.top + (desktop.Height() - kMainWindowHeight) / 2;
    globals.mainWindow = backend->CreateMainWindow(info);
    // Later instances can find this window from now on.
    if (globals.mainWindow) sys_GetSingleInstance().Listen();
    backend->SetWindowIcons(globals.mainWindow);

    if (!EngineConfigInit(globals)) return StartOutcome::Ended;
    globals.running = 1;
    backend->ShowWindow(globals.mainWindow);
    *exitCode = RunMainLoop(desktop);
    return StartOutcome::Ended;
}

// One step of the shutdown. Running out of memory inside it ends that step
// only (the exit stays armed, so what the step had begun unwinds); the flag
// stays raised and the next step runs all the same.
template <class Step>
void RunShutdownStep(Step&& step) {
    try {
        step();
    } catch (const QVOutOfMemoryExit&) {
    }
}

void Shutdown() {
    ClientGlobals& globals = g_ClientGlobals;
    const StartupHooks& hooks = sys_GetStartupHooks();
    IPlatformWindow* const backend = sys_GetWindowBackend();

    globals.running = 0;
    if (CClientMgr* manager = sys_GetClientMgr()) {
        RunShutdownStep([&] { hooks.termClientMgr(manager); });
        // Whatever the destructor got through, the manager is gone.
        RunShutdownStep([&] { hooks.deleteClientMgr(manager); });
        sys_SetClientMgr(nullptr);
    }
    if (globals.mainWindow) {
        RunShutdownStep([&] { sys_GetSingleInstance().StopListening(); });
        RunShutdownStep([&] { backend->DestroyWindow(globals.mainWindow); });
        globals.mainWindow = 0;
    }
    if (globals.errorText[0] != 0) {
        RunShutdownStep([&] { sys_MessageBox(globals.errorText, CaptionOf(globals.windowTitle)); });
    }
    RunShutdownStep([&] { hooks.systemTerm(); });
    if (sys_IsOutOfMemory()) {
        RunShutdownStep([&] { sys_ShowMessageBoxUtf8(0, kOutOfMemoryText, CaptionOf(globals.windowTitle)); });
    }
}

// Before anything reads the time, so that every reading is on one clock.
void StartFixedFrameClock() {
    const char* const setting = std::getenv(kFixedFrameEnvVar);
    if (!setting) return;
    std::uint32_t stepMs = 0;
    if (!os_ParseFixedFrameMs(setting, &stepMs)) {
        char text[160];
        std::snprintf(text, sizeof(text), "Warning: %s must be whole milliseconds from 1 to %u; running on the "
                      "system clock.\n", kFixedFrameEnvVar, kFixedFrameMaxMs);
        os_WarningOutput(text);
        return;
    }
    os_StartSteppedClock(stepMs);
}

}  // namespace

int EngineProcessMain(int argc, const char* const* argv, EngineInstance instance) {
    StartFixedFrameClock();
    sys_InstallCloseSignals();
    CSingleInstance& single = sys_GetSingleInstance();
    if (single.Acquire() != InstanceCheck::First) return 0;
    if (!g_pCommandLine || !g_pCommandLine->Init(argc, argv)) ShowErrorBox(kCommandLineText);
    const int result = EngineMain(instance);
    single.Release();
    os_StopSteppedClock();
    return result;
}

int EngineMain(EngineInstance instance) {
    IPlatformWindow* const backend = sys_GetWindowBackend();
    if (!backend) {
        std::fprintf(stderr, "EngineMain: no window system was set.\n");
        return -1;
    }
    sys_WriteRegistryListing("start");
    os_SetThreadName("PrimaryEngine");
    sys_ClearClientGlobals();
    g_ClientGlobals.consoleEnabled = 1;
    std::int32_t exitCode = 0;
    sys_ClearOutOfMemory();
    sys_ResetQuitMessage();
    sys_SetShowErrorBackend({ShowErrorMessageBox, IsRendererUp, CurrentWindowTitle});

    sys_ArmOutOfMemoryExit();
    try {
        if (StartAndRun(instance, &exitCode) == StartOutcome::SystemFailed) {
            sys_GetStartupHooks().systemTerm();
            sys_DisarmOutOfMemoryExit();
            return -1;
        }
    } catch (const QVOutOfMemoryExit&) {
        // Straight to shutdown, from wherever it was thrown.
    }
    Shutdown();
    sys_DisarmOutOfMemoryExit();
    return exitCode;
}

bool EngineConfigInit(ClientGlobals& globals) {
    const StartupHooks& hooks = sys_GetStartupHooks();
    if (FindOption("noinput")) globals.inputEnabled = 0;
    ApplyWorkingDir();

    const char* autoexecFile = FindOption("config");
    if (!autoexecFile) autoexecFile = kDefaultConfigFile;
    char displayPath[kConfigPathChars];
    const char* displayFile = FindOption("display");
    if (!displayFile) {
        hooks.userFilePath(kDefaultDisplayFile, displayPath, sizeof(displayPath));
        displayFile = displayPath;
    }
    char settingsPath[kConfigPathChars];
    const char* settingsFile = FindOption("settings");
    if (!settingsFile) {
        hooks.userFilePath(kDefaultSettingsFile, settingsPath, sizeof(settingsPath));
        settingsFile = settingsPath;
    }
    SafeStrcpy(globals.soundDriver, FindArgValue("+sounddll"), sizeof(globals.soundDriver));

    const char* const files[3] = {autoexecFile, displayFile, settingsFile};
    const QVResult result = hooks.initClientMgr(sys_GetClientMgr(), g_pCommandLine, 3, files);
    sys_WriteRegistryListing("client");
    if (result == QV_OK) return true;
    if (result == QV_CANTLOADGAMERESOURCES) {
        ShowErrorBox(kGameResourcesText);
    } else if (globals.errorText[0] == 0) {
        // A pending text is shown at shutdown instead.
        ShowErrorBox(kUnknownClientErrorText);
    }
    return false;
}
