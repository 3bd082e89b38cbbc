// The client manager: the single owner of all client-side state, created by
// start-up, initialised with the three configuration files, driven once per
// main-loop pass and terminated at shutdown.
//
// What exists so far is its outline: Init runs its steps in their order, and
// the steps whose subsystems are not built yet succeed without doing
// anything; the frame advances the client's timers and pauses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/os/os_path.h"
#include "core/timers/timer_side.h"
#include "qv_result.h"

class ICommandLineArgs;
struct LoadedModule;

inline constexpr std::uint32_t kClientErrorTextUnits = 300;
inline constexpr std::size_t kVersionLineChars = 64;

class CClientMgr {
public:
    CClientMgr();
    ~CClientMgr();
    CClientMgr(const CClientMgr&) = delete;
    CClientMgr& operator=(const CClientMgr&) = delete;

    // 0 on success; 27 (QV_CANTLOADGAMERESOURCES) when the game resources
    // cannot be mounted; another code otherwise. The command line (null for
    // none) names extra archives and carries the "+" console settings; it is
    // read during Init only.
    QVResult Init(const ICommandLineArgs* commandLine, std::uint32_t fileCount, const char* const* configFiles);
    // One client frame: 0, or non-zero when the frame ended in a shutdown error.
    QVResult Update();
    void Term();

    // Formats the engine message of the code into the error text.
    void SetError(QVResult code, std::initializer_list<const char*> inserts = {});
    const char16_t* GetErrorText() const { return errorText_; }
    // With ERROR_DISCONNECT: tells the shell, ends the session, shows the
    // error text; 0. Otherwise with ERROR_SHUTDOWN: tells the shell, shuts
    // the renderer down, quits with the error text; 1. Otherwise 0.
    QVResult ProcessError(QVResult flags);

    // The version line Init runs on the client console ("version %s").
    const char* GetVersionLine() const { return versionLine_; }

    // The loaded client game module (InitClientShellQN), or null. Setting a
    // module hands it to the manager, which frees it in Term.
    LoadedModule* GetClientModule() const { return clientModule_; }
    void SetClientModule(LoadedModule* module) { clientModule_ = module; }
    void FreeClientModule();

    // The client's timers, which "IQVTimer.Client" works on from Init to
    // Term; the main client timer is their game timer.
    CTimerSide& GetTimers() { return timers_; }
    CTimerNode* GetMainTimer() const { return timers_.GetGameTimer(); }

private:
    // Init's steps, in their order.
    void InstallDefaultNetHandler();
    bool StartPhysics();
    bool CreateMainTimer();
    QVResult MountGameResources(const ICommandLineArgs* commandLine);
    QVResult LoadClientGameModule();
    void InitClientConsole();
    void RunVersionLine();
    bool InitInput();
    void RunConfigurationPasses(const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                                const char* const* configFiles);
    void RegisterModelHandler();
    QVResult NotifyEngineInitialized();

    void SaveSettings();

    char16_t errorText_[kClientErrorTextUnits] = {};
    // The settings file, where the settings marked for saving go at shutdown.
    char settingsFile_[kOsMaxPath] = {};
    bool consoleUp_ = false;
    char versionLine_[kVersionLineChars] = {};
    LoadedModule* clientModule_ = nullptr;
    // The roots' last advance starts at the construction time.
    const std::uint32_t constructedMs_;
    CTimerSide timers_;
};

// The one client manager, null outside its life.
extern CClientMgr* g_pClientMgr;

// Allocates (on the engine heap) and constructs the client manager and
// stores it in g_pClientMgr; null when the allocation fails. The caller owns
// it and gives it back with DeleteClientMgr (start-up keeps it across a
// boundary that cannot see the class, so the handle is a plain pointer).
CClientMgr* CreateClientMgr();
// Runs the destructor, returns the memory with mem_Free and clears g_pClientMgr.
void DeleteClientMgr(CClientMgr* manager);
