// The client manager's outline: its life with its game module, its error
// handling, and the renderer bridge it resets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fstream>
#include <sstream>

#include "client/manager/client_mgr.h"
#include "client/manager/client_shell_module.h"
#include "core/os/os_module.h"
#include "core/os/os_time.h"
#include "core/timers/timer_node.h"
#include "client_test_support.h"
#include "core/cmdline/command_line.h"
#include "core/console/client_console.h"
#include "core/os/engine_version.h"
#include "client/client_settings.h"
#include "core/startup/client_globals.h"
#include "core/errors/error_text.h"
#include "files/resources/extension_registry.h"
#include "objects/models/model_resource_handler.h"
#include "core/startup/main_window.h"
#include "qv_client_shell.h"
#include "qv_timer.h"
#include "support/disk_bytes.h"
#include "support/recording_client_shell.h"
#include "tests/client/support/recording_backend.h"
#include "render/render_bridge.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_render_hooks.h"
#include "sound/sound_mgr.h"

// This program carries a version record, as the executable does.
extern const QVVersionRes qv_engine_version = {3, 7};

namespace {

using test_bytes::ReadDiskText;

class ClientMgr : public ::testing::Test {
protected:
    void SetUp() override {
        registration_.emplace(&shell_, kClientShellName, kClientShellVersion);
        sys_ClearClientGlobals();
        sys_ResetQuitMessage();
        manager_ = CreateClientMgr();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        DeleteClientMgr(manager_);
        registration_.reset();
        sys_ClearClientGlobals();
        sys_ResetQuitMessage();
    }

    // The sample game's shell asks for a render mode at start.
    RecordingBackend backend_;
    RecordingShell shell_;
    std::optional<CImplementationRegistration> registration_;
    CClientMgr* manager_ = nullptr;
};

// The lines of a call record without the console prints, which come from
// wherever the engine prints.
std::string WithoutPrints(const std::string& record) {
    std::istringstream lines(record);
    std::string line;
    std::string kept;
    while (std::getline(lines, line)) {
        if (line.rfind("OnConsolePrint", 0) != 0) kept += line + "\n";
    }
    return kept;
}

TEST_F(ClientMgr, LivesFromCreateToDelete) {
    WorkingFolder folder;
    folder.ContentFolder("TestClient.dll");
    ::setenv("QV_DATA_DIR", folder.Disk("data").c_str(), 1);
    ::setenv("QV_GAME_CALL_RECORD", "calls.txt", 1);
    EXPECT_EQ(g_pClientMgr, manager_);
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    g_RenderBridge.RendererUp = 1;
    EXPECT_EQ(manager_->Init(nullptr, 3, files), QV_OK);
    EXPECT_EQ(g_RenderBridge.RendererUp, 0);  // Init resets the bridge
    // The game module is loaded and its shell took over from the test's.
    ASSERT_NE(manager_->GetClientModule(), nullptr);
    EXPECT_TRUE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_STREQ(manager_->GetVersionLine(), "version 3.7");
    EXPECT_EQ(manager_->GetVersionMajor(), 3);
    EXPECT_EQ(manager_->GetVersionMinor(), 7);
    // The version line ran on the client console.
    ConsoleVar* version = con_FindVar(con_GetClientConsole(), "version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string("version ") + version->value, manager_->GetVersionLine());
    EXPECT_EQ(manager_->Update(), QV_OK);
    manager_->Term();
    // The shell heard of the end before its module went.
    EXPECT_EQ(manager_->GetClientModule(), nullptr);
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_EQ(WithoutPrints(ReadDiskText(folder.Disk("data/calls.txt"))),
              "SetInstanceHandle module\nOnEngineInitialized 640 480 32 '' 0\nPreUpdate\nUpdate\nPostUpdate\n"
              "OnEngineTerm\n");
    EXPECT_TRUE(shell_.events.empty());
    DeleteClientMgr(manager_);
    EXPECT_EQ(g_pClientMgr, nullptr);
    manager_ = nullptr;
    ::unsetenv("QV_GAME_CALL_RECORD");
    ::unsetenv("QV_DATA_DIR");
}

struct ModuleFailure {
    const char* title;
    const char* module;  // built module packed as "GameClient.dll"; null: none
    bool garbage;        // bytes that are no module instead
    QVResult code;
};

void PrintTo(const ModuleFailure& c, std::ostream* out) { *out << c.title; }

class ClientMgrModuleFailure : public ClientMgr, public ::testing::WithParamInterface<ModuleFailure> {};

// Without its game module the client cannot start: a shutdown error whose
// text waits for the exit box, nothing left mapped or copied out.
TEST_P(ClientMgrModuleFailure, InitShutsDown) {
    const ModuleFailure& c = GetParam();
    WorkingFolder folder;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members = {{"game.cfg", {'\n'}}};
    if (c.module) members.push_back({"GameClient.dll", test_bytes::ReadDisk(BuiltFile(c.module))});
    if (c.garbage) members.push_back({"GameClient.dll", {'n', 'o', 'p', 'e'}});
    folder.ContentArchive(members);
    g_ClientGlobals.running = 1;
    // A module without a shell needs a process without one: the test's own
    // would stand in for it.
    const bool withoutShell = c.module != nullptr;
    if (withoutShell) registration_.reset();
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    EXPECT_EQ(manager_->Init(nullptr, 3, files), c.code);
    if (!withoutShell) {
        ASSERT_EQ(shell_.events.size(), 1u);
        EXPECT_EQ(shell_.events[0], std::make_pair(std::uint32_t{CLIENTSHELL_EVENT_ERROR}, c.code));
    }
    std::int32_t exitCode = -1;
    EXPECT_TRUE(sys_PumpMessages(&exitCode));
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(manager_->GetErrorText()));
    EXPECT_NE(g_ClientGlobals.errorText[0], u'\0');
    EXPECT_EQ(manager_->GetClientModule(), nullptr);
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_TRUE(folder.TempEntries().empty());
    manager_->Term();
}

INSTANTIATE_TEST_SUITE_P(ClientMgr, ClientMgrModuleFailure,
                         ::testing::Values(ModuleFailure{"not in the content", nullptr, false, QV_ERRORCOPYINGFILE},
                                           ModuleFailure{"not a module", nullptr, true, QV_MISSINGSHELLDLL},
                                           ModuleFailure{"no client shell", "BmNoShell.dll", false, QV_INVALIDSHELLDLL}),
                         [](const ::testing::TestParamInfo<ModuleFailure>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(ClientMgr, InitFailsWithoutGameResources) {
    WorkingFolder folder;
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    EXPECT_EQ(manager_->Init(nullptr, 3, files), QV_CANTLOADGAMERESOURCES);
    manager_->Term();
}

// The client world reads its render section through the renderer from the
// bridge's step on, even when Init fails later.
TEST_F(ClientMgr, InitHandsTheClientWorldItsRenderer) {
    world_SetRenderHooks(WorldRenderHooks{});
    WorkingFolder folder;
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    EXPECT_EQ(manager_->Init(nullptr, 3, files), QV_CANTLOADGAMERESOURCES);
    EXPECT_EQ(world_GetRenderHooks().loadWorldRenderData, &r_LoadWorldRenderData);
    EXPECT_EQ(world_GetRenderHooks().freeWorldRenderData, &r_FreeWorldRenderData);
    manager_->Term();
    world_SetRenderHooks(WorldRenderHooks{});
}

// The configuration files run in their two passes, and the settings marked
// for saving are written back at shutdown.
TEST_F(ClientMgr, RunsTheConfigurationAndSavesMarkedSettings) {
    WorkingFolder folder;
    folder.ContentFolder(kClientModuleFile);
    {
        std::ofstream autoexec("autoexec.cfg");
        autoexec << "+ShowFrameRate 1\n\"UpdateRate\" \"20\"\n";
    }
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    const std::int32_t showFrameRate = cv::ShowFrameRate;
    const std::int32_t updateRate = cv::UpdateRate;
    ASSERT_EQ(manager_->Init(nullptr, 3, files), QV_OK);
    EXPECT_EQ(cv::ShowFrameRate, 1);
    EXPECT_EQ(cv::UpdateRate, 20);
    manager_->Term();
    std::ifstream saved("settings.cfg");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("\"ShowFrameRate\" \"1"), std::string::npos) << text.str();
    cv::ShowFrameRate = showFrameRate;
    cv::UpdateRate = updateRate;
}

TEST_F(ClientMgr, TheModelFileTypeLivesFromInitToTerm) {
    WorkingFolder folder;
    folder.ContentFolder(kClientModuleFile);
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    ASSERT_EQ(manager_->Init(nullptr, 3, files), QV_OK);
    EXPECT_EQ(GetExtensionRegistry().Find("Model00p"), &CModelResourceHandler::Instance());
    manager_->Term();
    EXPECT_EQ(GetExtensionRegistry().Find("Model00p"), nullptr);
}

// The command line Init is given names the content ("-arch") and carries
// the console settings ("+"); nothing is read from the registry.
TEST_F(ClientMgr, InitReadsTheCommandLineItIsGiven) {
    WorkingFolder folder;
    folder.ContentFolder(kClientModuleFile);
    std::ofstream("default.archcfg", std::ios::trunc) << "; nothing listed\n";
    ICommandLineArgsCommonImp commandLine;
    const char* argv[] = {"drossvale", "-arch", "content", "+ShowFrameRate", "1"};
    ASSERT_TRUE(commandLine.Init(5, argv));
    const std::int32_t showFrameRate = cv::ShowFrameRate;
    cv::ShowFrameRate = 0;
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    EXPECT_EQ(manager_->Init(&commandLine, 3, files), QV_OK);
    EXPECT_NE(manager_->GetClientModule(), nullptr);
    EXPECT_EQ(cv::ShowFrameRate, 1);
    manager_->Term();
    cv::ShowFrameRate = showFrameRate;
}

QV_HOLDER(IQVTimer, g_clientTimers, kTimerClientName, kTimerVersion);

// The engine's clock, moved by hand; it starts at 0 when the manager is made.
std::uint64_t g_clockNs = 0;
std::uint64_t ReadClock() { return g_clockNs; }

class ClientMgrTimers : public ClientMgr {
protected:
    void SetUp() override {
        g_clockNs = 0;
        os_SetClockSource(&ReadClock);
        os_InitTimer();
        ClientMgr::SetUp();
    }
    void TearDown() override {
        ClientMgr::TearDown();
        os_SetClockSource(nullptr);
        os_InitTimer();
    }
    static void Pass(std::uint32_t ms) { g_clockNs += std::uint64_t{ms} * 1'000'000u; }
    static std::uint32_t FrameMS(CTimerNode* timer) {
        std::uint32_t ms = 0xFFFFFFFFu;
        EXPECT_EQ(g_clientTimers->GetFrameMS(timer, &ms), QV_OK);
        return ms;
    }
    static std::uint32_t TotalMS(CTimerNode* timer) {
        std::uint32_t ms = 0xFFFFFFFFu;
        EXPECT_EQ(g_clientTimers->GetTotalMS(timer, &ms), QV_OK);
        return ms;
    }
};

// A game timer made through "IQVTimer.Client" advances with the frames, but
// only while the application is active; the gap comes back at the next
// active frame, bounded by the timer's maximum step.
TEST_F(ClientMgrTimers, GameTimersAdvanceEveryActiveFrame) {
    WorkingFolder folder;
    folder.ContentFolder(kClientModuleFile);
    ASSERT_NE(g_clientTimers, nullptr);
    EXPECT_EQ(g_clientTimers->CreateTimer(), nullptr);  // no side before Init
    const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
    Pass(30);  // the time Init takes counts for the first frame
    ASSERT_EQ(manager_->Init(nullptr, 3, files), QV_OK);

    CTimerNode* const main = g_clientTimers->GetGameTimer();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, manager_->GetMainTimer());
    CTimerNode* const game = g_clientTimers->CreateTimer();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(g_clientTimers->AddRootTimer(game), QV_OK);
    CTimerNode* const unattached = g_clientTimers->CreateTimer();
    ASSERT_NE(unattached, nullptr);

    g_ClientGlobals.appActive = 1;
    Pass(10);
    ASSERT_EQ(manager_->Update(), QV_OK);
    EXPECT_EQ(FrameMS(main), 40u);
    EXPECT_EQ(FrameMS(game), 40u);
    Pass(25);
    ASSERT_EQ(manager_->Update(), QV_OK);
    EXPECT_EQ(FrameMS(game), 25u);
    EXPECT_EQ(TotalMS(game), 65u);
    EXPECT_EQ(TotalMS(unattached), 0u);

    // Inactive: every frame clears the frame times and no time passes.
    g_ClientGlobals.appActive = 0;
    for (int frame = 0; frame < 3; ++frame) {
        Pass(500);
        ASSERT_EQ(manager_->Update(), QV_OK);
        EXPECT_EQ(FrameMS(main), 0u);
        EXPECT_EQ(TotalMS(game), 65u);
    }

    ASSERT_EQ(g_clientTimers->SetStepLimits(game, 0, 300), QV_OK);
    g_ClientGlobals.appActive = 1;
    Pass(20);
    ASSERT_EQ(manager_->Update(), QV_OK);
    EXPECT_EQ(FrameMS(main), 1520u);
    EXPECT_EQ(FrameMS(game), 300u);
    EXPECT_EQ(TotalMS(game), 365u);

    EXPECT_EQ(g_clientTimers->ReleaseTimer(main), QV_OK);
    EXPECT_EQ(g_clientTimers->ReleaseTimer(game), QV_OK);
    EXPECT_EQ(g_clientTimers->ReleaseTimer(unattached), QV_OK);
    manager_->Term();
    // The game's timers are gone with their side.
    EXPECT_EQ(g_clientTimers->CreateTimer(), nullptr);
    EXPECT_EQ(manager_->GetMainTimer(), nullptr);
    EXPECT_EQ(timer_CountLive(), 0u);
}

struct ErrorCase {
    const char* title;
    QVResult flags;
    QVResult result;
    bool quits;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.title; }

class ProcessError : public ClientMgr, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ProcessError, TellsTheShellAndReacts) {
    const ErrorCase& c = GetParam();
    g_ClientGlobals.running = 1;
    g_RenderBridge.RendererUp = 1;
    manager_->SetError(QV_UNABLETORESTOREVIDEO);
    EXPECT_EQ(manager_->ProcessError(c.flags), c.result);

    const bool reacts = (c.flags & (ERROR_DISCONNECT | ERROR_SHUTDOWN)) != 0;
    ASSERT_EQ(shell_.events.size(), reacts ? (c.quits ? 2u : 1u) : 0u);
    if (reacts) {
        EXPECT_EQ(shell_.events[0], std::make_pair(std::uint32_t{CLIENTSHELL_EVENT_ERROR}, QV_UNABLETORESTOREVIDEO));
    }
    std::int32_t exitCode = -1;
    EXPECT_EQ(sys_PumpMessages(&exitCode), c.quits);
    if (c.quits) {
        // The renderer went down on the way, and the text waits for the exit box.
        EXPECT_EQ(shell_.events[1].first, std::uint32_t{CLIENTSHELL_EVENT_RENDERER_DOWN});
        EXPECT_EQ(g_RenderBridge.RendererUp, 0);
        EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(manager_->GetErrorText()));
        EXPECT_NE(g_ClientGlobals.errorText[0], u'\0');
    } else {
        EXPECT_EQ(g_ClientGlobals.errorText[0], u'\0');
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClientMgr, ProcessError,
    ::testing::Values(ErrorCase{"disconnect", QV_UNABLETORESTOREVIDEO | ERROR_DISCONNECT, 0, false},
                      ErrorCase{"shutdown", QV_UNABLETORESTOREVIDEO | ERROR_SHUTDOWN, 1, true},
                      ErrorCase{"both flags take the disconnect path",
                                QV_UNABLETORESTOREVIDEO | ERROR_DISCONNECT | ERROR_SHUTDOWN, 0, false},
                      ErrorCase{"no flag does nothing", QV_UNABLETORESTOREVIDEO, 0, false}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ClientMgr, ErrorTextHolds300Units) {
    char16_t expected[kClientErrorTextUnits];
    sys_GetErrorText(expected, kClientErrorTextUnits, QV_MISSINGSHELLDLL, {"GameClient.dll"});
    manager_->SetError(QV_MISSINGSHELLDLL, {"GameClient.dll"});
    EXPECT_EQ(std::u16string(manager_->GetErrorText()), std::u16string(expected));
}

TEST(RenderBridge, TermRenderActsOnlyWhileTheRendererIsUp) {
    RecordingShell shell;
    CImplementationRegistration registration(&shell, kClientShellName, kClientShellVersion);
    r_ResetRenderBridge();
    EXPECT_EQ(r_TermRender(), QV_OK);
    EXPECT_TRUE(shell.events.empty());
    g_RenderBridge.RendererUp = 1;
    EXPECT_TRUE(r_IsRendererInitialised());
    EXPECT_EQ(r_TermRender(), QV_OK);
    EXPECT_EQ(r_TermRender(), QV_OK);
    ASSERT_EQ(shell.events.size(), 1u);
    EXPECT_EQ(shell.events[0].first, std::uint32_t{CLIENTSHELL_EVENT_RENDERER_DOWN});
    EXPECT_FALSE(r_IsRendererInitialised());
}

TEST(SoundMgr, IsNotStartedWithoutADriver) {
    CSoundMgr* sound = GetSoundMgr();
    ASSERT_EQ(sound, GetSoundMgr());
    EXPECT_FALSE(sound->IsInitialised());
    EXPECT_EQ(sound->PauseSounds(), QV_ERROR);
    EXPECT_EQ(sound->ResumeSounds(), QV_ERROR);
    EXPECT_EQ(sound->StopAllSounds(false), QV_OK);
}

}  // namespace
