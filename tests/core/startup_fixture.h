// Start-up on the fake window system: recording hooks for the client
// manager, renderer and sound, a recording client shell and cursor, and
// temporary data and runtime folders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "core/startup/startup_hooks.h"
#include "core/memory/sys_memory.h"
#include "platform/window/fake_window.h"
#include "support/temp_folder.h"
#include "qv_client_shell.h"
#include "support/recording_client_shell.h"
#include "qv_command_line.h"
#include "qv_cursor.h"

namespace startup_test {

// What the hooks saw and what they answer.
struct Recorder {
    std::vector<std::string>* log = nullptr;
    std::uint32_t systemInitResult = 0;
    bool createFails = false;
    QVResult initResult = QV_OK;
    std::vector<std::string> initFiles;
    // The words of the command line the client manager was given.
    std::vector<std::string> initArgs;
    int updates = 0;
    // Runs in every frame before its result is returned; 0 goes on.
    std::function<QVResult(int frame)> onUpdate;
    bool rendererInitialised = false;
    QVResult restartResult = QV_OK;
    int restarts = 0;
    int terms = 0;
    bool soundInitialised = false;
    int pauses = 0;
    int resumes = 0;
    std::vector<bool> stopAlls;

    // The shutdown step (its log entry) that runs out of memory after it
    // was logged; empty for none.
    std::string outOfMemoryIn;

    void Log(const std::string& entry) {
        if (log) log->push_back(entry);
        if (entry == outOfMemoryIn) sys_OutOfMemory();
    }
};

inline Recorder* g_recorder = nullptr;
inline constexpr int kMaxFrames = 10000;
inline char g_clientMgrToken = 0;

inline CClientMgr* FakeClientMgr() { return reinterpret_cast<CClientMgr*>(&g_clientMgrToken); }

inline StartupHooks RecordingHooks() {
    StartupHooks hooks;
    hooks.systemInit = [] {
        g_recorder->Log("sys_Init");
        return g_recorder->systemInitResult;
    };
    hooks.systemTerm = [] { g_recorder->Log("sys_Term"); };
    hooks.createClientMgr = []() -> CClientMgr* {
        g_recorder->Log("CreateClientMgr");
        return g_recorder->createFails ? nullptr : FakeClientMgr();
    };
    hooks.initClientMgr = [](CClientMgr*, const ICommandLineArgs* args, std::uint32_t count,
                             const char* const* files) {
        g_recorder->Log("Init");
        g_recorder->initFiles.assign(files, files + count);
        g_recorder->initArgs.clear();
        for (std::int32_t i = 0; args && i < args->GetArgCount(); ++i) g_recorder->initArgs.push_back(args->GetArg(i));
        return g_recorder->initResult;
    };
    hooks.updateClientMgr = [](CClientMgr*) {
        const int frame = g_recorder->updates++;
        // A script that never ends the loop fails instead of hanging.
        if (frame >= kMaxFrames) {
            ADD_FAILURE() << "the main loop did not end";
            return QV_ERROR;
        }
        return g_recorder->onUpdate ? g_recorder->onUpdate(frame) : QV_OK;
    };
    hooks.termClientMgr = [](CClientMgr*) { g_recorder->Log("Term"); };
    hooks.deleteClientMgr = [](CClientMgr*) { g_recorder->Log("DeleteClientMgr"); };
    hooks.isRendererInitialised = [] { return g_recorder->rendererInitialised; };
    hooks.restartRender = [] {
        ++g_recorder->restarts;
        return g_recorder->restartResult;
    };
    hooks.termRender = [] {
        ++g_recorder->terms;
        return QV_OK;
    };
    hooks.isSoundInitialised = [] { return g_recorder->soundInitialised; };
    hooks.pauseSounds = [] { ++g_recorder->pauses; };
    hooks.resumeSounds = [] { ++g_recorder->resumes; };
    hooks.stopAllSounds = [](bool keepFlagged) { g_recorder->stopAlls.push_back(keepFlagged); };
    return hooks;
}

class RecordingCursor final : public IQVCursor {
public:
    const char* GetClassName() const override { return "RecordingCursor"; }
    QVResult SetCursorMode(std::uint32_t, bool) override { return QV_OK; }
    QVResult GetCursorMode(std::uint32_t*) override { return QV_OK; }
    QVResult IsCursorModeAvailable(std::uint32_t) override { return QV_OK; }
    QVResult LoadCursorFromFile(const char*, CursorHandle**) override { return QV_OK; }
    QVResult FreeCursor(CursorHandle*) override { return QV_OK; }
    QVResult SetCursor(CursorHandle*) override { return QV_OK; }
    QVResult RefreshCursor() override {
        ++refreshes;
        return QV_OK;
    }

    int refreshes = 0;
};

// The command line the engine reads, bound through the registry as the
// engine binds it.
inline ICommandLineArgs* g_pTestCommandLine = nullptr;
inline CInterfaceHolderFor<ICommandLineArgs> g_testCommandLineHolder(kCommandLineArgsName, kCommandLineArgsVersion,
                                                                     &g_pTestCommandLine);

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QV_DATA_DIR", folder_.Disk("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder_.Disk().c_str(), 1);
        g_recorder = &recorder_;
        recorder_.log = &log_;
        window_.SetLog(&log_);
        sys_SetWindowBackend(&window_);
        sys_SetStartupHooks(RecordingHooks());
        shellRegistration_.emplace(&shell_, kClientShellName, kClientShellVersion);
        cursorRegistration_.emplace(&cursor_, kCursorName, kCursorVersion);
        SetArgs({});
    }

    void TearDown() override {
        shellRegistration_.reset();
        cursorRegistration_.reset();
        sys_SetStartupHooks(StartupHooks{});
        sys_SetWindowBackend(nullptr);
        sys_SetClientMgr(nullptr);
        sys_ClearClientGlobals();
        sys_ResetQuitMessage();
        sys_ClearOutOfMemory();
        g_recorder = nullptr;
    }

    // The program name comes first, as in main's argument vector.
    void SetArgs(std::vector<const char*> args) {
        args.insert(args.begin(), "drossvale");
        ASSERT_NE(g_pTestCommandLine, nullptr);
        ASSERT_TRUE(g_pTestCommandLine->Init(static_cast<std::int32_t>(args.size()), args.data()));
    }

    // The state of a running engine without running EngineMain: a shown
    // window, a client manager, running = 1.
    void EnterRunning() {
        sys_ClearClientGlobals();
        g_ClientGlobals.consoleEnabled = 1;
        g_ClientGlobals.appActive = 1;
        g_ClientGlobals.windowTitle = "Drossvale";
        WindowCreateInfo info;
        info.width = 320;
        info.height = 200;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        sys_SetClientMgr(FakeClientMgr());
        g_ClientGlobals.running = 1;
    }

    // Pumps until the queue is empty or the quit message comes; true for quit.
    bool Pump(std::int32_t* exitCode = nullptr) {
        std::int32_t code = 0;
        const bool quit = sys_PumpMessages(&code);
        if (exitCode) *exitCode = code;
        return quit;
    }

    TempFolder folder_;
    std::vector<std::string> log_;
    Recorder recorder_;
    FakeWindowBackend window_;
    RecordingShell shell_;
    RecordingCursor cursor_;
    std::optional<CImplementationRegistration> shellRegistration_;
    std::optional<CImplementationRegistration> cursorRegistration_;
};

}  // namespace startup_test
