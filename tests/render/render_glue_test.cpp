// The engine's half of the table: resetting it, its four entries, starting,
// stopping and restarting the renderer, the game's mode change and the
// device part of the performance statistics.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console_state.h"
#include "platform/gfx/sdl/gfx_backend.h"
#include "qv_performance_stats.h"
#include "qv_registry.h"
#include "render/glue/game_render_calls.h"
#include "support/recording_client_shell.h"
#include "support/renderer_fixture.h"
#include "support/report_watch.h"

namespace {

using render_test::FactoryScript;
using render_test::MadeShells;
using render_test::Mode;
using render_test::Renderer;
using Events = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Recorded events are compared as pairs of code and second value; the tests below expect 0 as the
// second value of these three.
constexpr std::uint32_t kDown = CLIENTSHELL_EVENT_RENDERER_DOWN;
constexpr std::uint32_t kUp = CLIENTSHELL_EVENT_RENDERER_UP;
constexpr std::uint32_t kApplied = CLIENTSHELL_EVENT_MODE_APPLIED;

std::string ConsoleText(const char* name) {
    const ConsoleVar* const variable = con_FindVar(con_GetClientConsole(), name);
    return variable && variable->value ? variable->value : "<none>";
}

// Sleeps nothing, so failing resets do not wait.
DeviceClock QuickClock() {
    // Time stands at 0 and the other two callbacks return at once.
    return DeviceClock{[] { return 0u; }, [](std::uint32_t) {}, [] {}};
}

// Fixture for tests with a game listening: the shell notes each event it hears, and the setError
// hook notes each code and its detail text. The members are built before SetUp and destroyed after
// TearDown, so the shell outlives the base teardown too.
class RenderGlue : public Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        // The list is static and outlives a test, so entries left by the previous one go first.
        errors_.clear();
        RenderGlueHooks hooks;
        hooks.setError = [](QVResult code, const char* detail) { errors_.emplace_back(code, detail); };
        r_SetRenderGlueHooks(hooks);
    }
    void TearDown() override {
        // The recording hook is taken out before the base teardown runs, so nothing done there is
        // added to errors_.
        r_SetRenderGlueHooks(RenderGlueHooks{});
        Renderer::TearDown();
    }

    // Static because the hook is a lambda that captures nothing and so cannot reach a member of
    // the fixture object.
    static inline std::vector<std::pair<QVResult, std::string>> errors_;
    RecordingShell shell_;
    // Declared after shell_ on purpose: members are destroyed in reverse order, so the
    // registration goes before the shell it points to.
    CImplementationRegistration registration_{&shell_, kClientShellName, kClientShellVersion};
};

TEST_F(RenderGlue, StartingTellsTheGameAndDescribesTheModeInTheConsole) {
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    // Nothing was running, so there is no down event; up comes before the mode is reported as
    // applied.
    EXPECT_EQ(shell_.events, (Events{{kUp, 0}, {kApplied, 0}}));
    EXPECT_TRUE(r_IsRendererInitialised());
    EXPECT_EQ(g_RenderBridge.RendererStarted, 1);
    // The flag must be back at 0 once the start has returned, or later calls would seem to come
    // from inside a start.
    EXPECT_EQ(g_ClientGlobals.renderInitialising, 0u);
    EXPECT_EQ(ConsoleText("DeviceName"), "\\\\.\\DISPLAY1");
    EXPECT_EQ(ConsoleText("ScreenWidth"), "800");
    EXPECT_EQ(ConsoleText("ScreenHeight"), "600");
    EXPECT_EQ(ConsoleText("BitDepth"), "32");
    EXPECT_EQ(window_.RaiseCount(), 2);

    // A mode change takes the running device down first.
    shell_.events.clear();
    ASSERT_EQ(r_InitRender(Mode(1024, 768)), QV_OK);
    EXPECT_EQ(shell_.events, (Events{{kDown, 0}, {kUp, 0}, {kApplied, 0}}));
    EXPECT_EQ(ConsoleText("ScreenWidth"), "1024");
    // Two starts, one CreateDevice call: the change to 1024 x 768 must not create a second device.
    // Other tests here look for a Reset call of the new size instead.
    EXPECT_EQ(CallsStartingWith("CreateDevice(").size(), 1u);
}

TEST_F(RenderGlue, AnAdapterNameIsStoredAsTextNeverRunAsConsoleWords) {
    // Were this name pasted between quotes into a console line, its own quote would close the
    // string and FarZ 5 would run as a command. The 14 characters and their terminator fit the 32
    // bytes.
    std::snprintf(FactoryScript().adapters[0].identifier.deviceName, 32, "a\"; FarZ 5; \"b");
    ASSERT_EQ(r_InitRender(Mode(640, 480)), QV_OK);
    EXPECT_EQ(ConsoleText("DeviceName"), "a\"; FarZ 5; \"b");
    // FarZ would read 5 if any part of the name had been executed.
    EXPECT_EQ(ConsoleText("FarZ"), "10000.000000");
}

// Built on the plain Renderer fixture because it registers a shell of its own whose callback asks
// for a start on each event.
TEST_F(Renderer, AStartAskedForFromItsOwnEventsDoesNothing) {
    RecordingShell shell;
    std::vector<QVResult> results;
    shell.onEvent = [&results](std::uint32_t) { results.push_back(r_InitRender(Mode(1024, 768))); };
    // Declared last, so it is destroyed first, before the results and the shell that its callbacks
    // use.
    CImplementationRegistration registration(&shell, kClientShellName, kClientShellVersion);
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    // Asking for the mode that already runs still takes the renderer down and up again, which adds
    // three events to the two of the first start.
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    EXPECT_EQ(shell.events, (Events{{kUp, 0}, {kApplied, 0}, {kDown, 0}, {kUp, 0}, {kApplied, 0}}));
    // One nested call for each event, 2 + 3 = 5. Each returns QV_OK although it starts nothing, so
    // the caller cannot tell from the result that it was ignored.
    EXPECT_EQ(results, std::vector<QVResult>(5, QV_OK));
    EXPECT_EQ(Started().ScreenWidth, 800u);
    EXPECT_TRUE(CallsStartingWith("Reset(1024x768)").empty());
}

// The game may answer the down event with another mode or take-down; the
// renderer was going down already, so it hears the event once and nothing
// starts again inside it.
TEST_F(RenderGlue, CallsFromTheDownEventDoNotTakeTheRendererDownAgain) {
    // The answer is what the game calls from inside the down event; takeDown is the outer call
    // that causes that event. Both are plain function pointers, so the lambdas in the table may
    // capture nothing.
    struct Case {
        const char* name;
        QVResult (*answer)();
        QVResult (*takeDown)();
    };
    const Case cases[] = {
        {"a mode change while the renderer goes down", [] { return r_SetRenderModeForGame(Mode(1024, 768)); }, r_TermRender},
        {"a take-down while the renderer goes down", r_TermRender, r_TermRender},
        {"a start while the renderer goes down", [] { return r_InitRender(Mode(1024, 768)); }, r_TermRender},
        {"a mode change while the mode changes", [] { return r_SetRenderModeForGame(Mode(1024, 768)); },
         [] { return r_InitRender(Mode(640, 480)); }},
    };
    for (const Case& c : cases) {
        // Each case begins with a running renderer, since one that is down sends no down event to
        // answer.
        ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK) << c.name;
        int answers = 0;
        std::vector<QVResult> results;
        shell_.events.clear();
        // Each down event is counted, but just the first two are answered. If the guard failed,
        // the test would end with a count above 1 instead of recursing without limit.
        shell_.onEvent = [&](std::uint32_t code) {
            // A second answer means the take-down went round again.
            if (code == kDown && ++answers <= 2) results.push_back(c.answer());
        };
        c.takeDown();
        // The lambda refers to locals of this round, and the r_TermRender at the end of the round
        // can raise another down event, so it must be gone by then.
        shell_.onEvent = nullptr;
        EXPECT_EQ(answers, 1) << c.name;
        EXPECT_EQ(results, std::vector<QVResult>{QV_OK}) << c.name;
        // In the last case the outer call is itself a start, so up events follow; the down event
        // must still be heard once.
        EXPECT_EQ(shell_.Count(kDown), 1) << c.name;
        EXPECT_EQ(g_ClientGlobals.renderInitialising, 0u) << c.name;
        // The last case leaves the renderer running at 640 x 480. For the others this call finds
        // it down already and changes nothing.
        r_TermRender();
    }
    // A Reset of this size would mean that a nested request had reached the device. No outer call
    // uses 1024 x 768, so one check after the loop covers the four cases.
    EXPECT_TRUE(CallsStartingWith("Reset(1024x768)").empty());
}

TEST_F(RenderGlue, AFailedStartGivesFiftyOneWithTheRendererDown) {
    // The numbers name the Reset tries that fail, counted from 1. The first start succeeds with
    // them in place, so they are met by the mode change further down; three failures are enough to
    // make one start give up.
    FactoryScript().failingTries["Reset"] = {1, 2, 3};
    ASSERT_EQ(r_InitRender(Mode(640, 480)), QV_OK);
    r_GetDevice().SetClock(QuickClock());
    shell_.events.clear();
    ReportWatch watch(1);
    EXPECT_EQ(r_InitRender(Mode(800, 600)), QV_ERRORLOADINGRENDERDLL);
    // The down event had gone out before the failure, and neither up nor mode applied may follow
    // it: the game is left knowing that the renderer is down.
    EXPECT_EQ(shell_.events, (Events{{kDown, 0}}));
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_EQ(g_ClientGlobals.renderInitialising, 0u);
    // The same failure leaves by three ways: the return value, the setError hook with its detail
    // text, and the report, which joins the two.
    EXPECT_EQ(errors_, (std::vector<std::pair<QVResult, std::string>>{{QV_ERRORLOADINGRENDERDLL, "Init Failed"}}));
    EXPECT_EQ(watch.Reports(),
              std::vector<std::string>{"QV ERROR: r_InitRender returned QV_ERRORLOADINGRENDERDLL (Init Failed)"});
    EXPECT_EQ(watch.Breaks(), 1);
    // Terminating a renderer that is down tells nobody.
    EXPECT_EQ(r_TermRender(), QV_OK);
    EXPECT_EQ(shell_.events.size(), 1u);
    // The device is reached through a free function and does not belong to the fixture, so the
    // clock is put back for whoever uses it next.
    r_GetDevice().SetClock(r_DefaultDeviceClock());
}

TEST_F(RenderGlue, RestartBringsBackTheModeLastStartedAndNeverStartsOneItself) {
    // No mode has been started yet, so there is nothing to bring back: the call succeeds, makes no
    // shell and tells the game nothing.
    EXPECT_EQ(r_RestartRender(), QV_OK);
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_TRUE(MadeShells().empty());
    EXPECT_TRUE(shell_.events.empty());

    ASSERT_EQ(r_InitRender(Mode(1024, 768)), QV_OK);
    EXPECT_EQ(r_TermRender(), QV_OK);
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_EQ(window_.CursorShowCount(), 0);
    shell_.events.clear();
    // The mode survives the take-down. The caller passes none, yet 1024 x 768 comes back, both as
    // the started mode and in the device's back buffer width.
    ASSERT_EQ(r_RestartRender(), QV_OK);
    EXPECT_EQ(shell_.events, (Events{{kUp, 0}, {kApplied, 0}}));
    EXPECT_EQ(Started().ScreenWidth, 1024u);
    EXPECT_EQ(r_GetDevice().GetPresentParameters().backBufferWidth, 1024u);
}

TEST_F(RenderGlue, TheGamesModeChangeFallsBackToTheModeItHad) {
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    // Set by hand to show that a mode change asked for by the game clears the flag again.
    sys_SetRendererShutDownByGame(true);
    EXPECT_EQ(r_SetRenderModeForGame(Mode(1024, 768)), QV_OK);
    EXPECT_EQ(g_ClientGlobals.rendererShutDownByGame, 0u);
    EXPECT_EQ(Started().ScreenWidth, 1024u);

    // A width of 0 stands for a renderer that is down at the end; any other value is the width it
    // must be running at.
    struct Case {
        std::vector<std::uint32_t> failingResets;
        QVResult result;
        const char* report;
        std::uint32_t width;
    };
    // A start gives up after three failed resets. With tries 1 to 3 failing, 1024 x 768 is lost
    // and try 4 brings 800 x 600 back. With 1 to 6 failing, the way back is lost too and the
    // renderer stays down.
    const Case cases[] = {
        {{1, 2, 3}, QV_KEPTSAMEMODE, "QV ERROR: SetRenderMode returned QV_KEPTSAMEMODE ( )", 800},
        {{1, 2, 3, 4, 5, 6}, QV_UNABLETORESTOREVIDEO, "QV ERROR: SetRenderMode returned QV_UNABLETORESTOREVIDEO ( )", 0},
    };
    for (const Case& c : cases) {
        // Each round needs a fresh 800 x 600 start, so that the scripted failures meet the mode
        // change and not this start.
        r_ShutdownRenderer();
        FactoryScript().failingTries["Reset"] = c.failingResets;
        ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
        r_GetDevice().SetClock(QuickClock());
        ReportWatch watch(0);
        EXPECT_EQ(r_SetRenderModeForGame(Mode(1024, 768)), c.result);
        // Just the last report is compared, because a start that fails inside the call may add a
        // report of its own before it.
        EXPECT_EQ(watch.Reports().back(), c.report);
        EXPECT_EQ(r_IsRendererInitialised(), c.width != 0);
        if (c.width) {
            EXPECT_EQ(Started().ScreenWidth, c.width);
        }
        r_GetDevice().SetClock(r_DefaultDeviceClock());
    }
}

TEST_F(RenderGlue, DeviceStatsComeFromTheRendererOrATestDeviceOfTheirOwn) {
    // The text is in kilobytes and the statistic in megabytes: 524288 / 1024 = 512.
    FactoryScript().videoMemoryText = "524288 KB";
    PerformanceStats stats{};
    // No renderer: a display system and a 640 x 480 device just for the query.
    ASSERT_EQ(r_QueryDeviceStats(stats), QV_OK);
    ASSERT_EQ(MadeShells().size(), 1u);
    EXPECT_FLOAT_EQ(stats.pixelShaderVersion, 3.0f);
    EXPECT_EQ(stats.videoMemoryMB, 512u);
    EXPECT_EQ(gfx::HeldObjectCount(), 0u) << "the test device and its shell are gone";

    // The running renderer answers itself.
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    // Cleared between queries so that a value left from the one before cannot satisfy the checks.
    stats = PerformanceStats{};
    ASSERT_EQ(r_QueryDeviceStats(stats), QV_OK);
    // One shell from the first query and one from the renderer: the second query made none.
    EXPECT_EQ(MadeShells().size(), 2u);
    EXPECT_EQ(stats.videoMemoryMB, 512u);

    // Without the entry a second shell and device live beside the renderer's.
    g_RenderBridge.GetDeviceCaps = nullptr;
    // The extra reference keeps the shell, and with it the call log, alive after the query has
    // released its own.
    r_SetGfxShellFactory([](PlatformWindowHandle window) {
        gfx::IShell* const shell = render_test::ScriptedShell(window);
        shell->AddRef();  // to read its calls afterwards
        return shell;
    });
    stats = PerformanceStats{};
    ASSERT_EQ(r_QueryDeviceStats(stats), QV_OK);
    ASSERT_EQ(MadeShells().size(), 3u);
    gfx::IShell* const testShell = MadeShells()[2];
    const std::vector<std::string>& testCalls = gfx::recording::CallLog(testShell);
    EXPECT_NE(std::find(testCalls.begin(), testCalls.end(), "CreateDevice(0, 1, 0x86, 640x480) = 0"), testCalls.end());
    EXPECT_TRUE(gfx::recording::ReleaseReport(testShell).empty());
    // A count of 0 shows that the test held the last reference, so the query kept none.
    EXPECT_EQ(testShell->Release(), 0u);
    EXPECT_EQ(stats.videoMemoryMB, 512u);
    // The query's own device came and went without touching the renderer's.
    EXPECT_TRUE(r_GetDevice().Exists());
    // Back to the factory without the extra reference; otherwise the failing query below would
    // leave a shell that nobody releases.
    r_SetGfxShellFactory(render_test::ScriptedShell);

    PrintCapture prints;
    // GetDeviceCaps is still null, so both queries take the path with a device of their own. The
    // first gets a shell but no device, the second not even a shell. The result is the same, and
    // the printed lines tell them apart.
    FactoryScript().failingTries["CreateDevice"] = {1};
    EXPECT_EQ(r_QueryDeviceStats(stats), QV_UNSUPPORTED);
    r_SetGfxShellFactory(nullptr);
    EXPECT_EQ(r_QueryDeviceStats(stats), QV_UNSUPPORTED);
    EXPECT_EQ(prints.Lines(), (std::vector<std::string>{"QueryPerformanceStats: Warning - Unable to create D3D device",
                                                       "QueryPerformanceStats: Warning - Unable to create D3D object"}));
}

TEST(RenderBridgeReset, ZeroesTheTableAndWritesTheEngineEntries) {
    // A number, a field of a nested record and a function pointer are dirtied, so the reset has to
    // reach each kind.
    g_RenderBridge.RendererUp = 1;
    g_RenderBridge.StartedMode.ScreenWidth = 640;
    g_RenderBridge.InitDevice = [](const RenderInitRecord*) { return true; };
    r_ResetRenderBridge();
    EXPECT_EQ(g_RenderBridge.RendererUp, 0);
    EXPECT_EQ(g_RenderBridge.StartedMode.ScreenWidth, 0u);
    EXPECT_EQ(g_RenderBridge.InitDevice, nullptr);
    ASSERT_NE(g_RenderBridge.RunConsoleString, nullptr);
    ASSERT_NE(g_RenderBridge.GetConsoleVar, nullptr);
    // A null variable reads as 0, so the result of a failed lookup can be passed straight on.
    EXPECT_EQ(g_RenderBridge.GetConsoleVarFloat(nullptr), 0.0f);
    // Without a console the entries do nothing.
    g_RenderBridge.RunConsoleString("Gamma 2");
    EXPECT_EQ(g_RenderBridge.GetConsoleVar("Gamma"), nullptr);

    ASSERT_TRUE(con_InitClientConsole());
    g_RenderBridge.RunConsoleString("Gamma 2.5");
    // Set as Gamma and found as gamma: the lookup ignores case.
    EXPECT_EQ(g_RenderBridge.GetConsoleVarFloat(g_RenderBridge.GetConsoleVar("gamma")), 2.5f);
    con_TermClientConsole();

    // The three outputs start with values that differ from the expected ones, so the checks prove
    // that GetSkyDef wrote them: a non-null pointer, -1 and nines.
    CQVObject* someObjects[1] = {};
    CQVObject** objects = someObjects;
    std::int32_t count = -1;
    float transform[kSkyTransformWords] = {9, 9, 9, 9, 9, 9, 9};
    g_RenderBridge.GetSkyDef(&objects, &count, transform);
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(count, 0);
    // Without a hook the sky has no objects and an identity transform: six zeros, then a 1 in the
    // last word.
    const float identity[kSkyTransformWords] = {0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < kSkyTransformWords; ++i) EXPECT_EQ(transform[i], identity[i]);

    RenderGlueHooks hooks;
    hooks.getSkyDef = [](CQVObject***, std::int32_t* skyCount, float*) { *skyCount = 3; };
    // The entry picks up the hook without another reset of the table.
    r_SetRenderGlueHooks(hooks);
    g_RenderBridge.GetSkyDef(&objects, &count, transform);
    EXPECT_EQ(count, 3);
    // Hooks outlive a test, so the empty set goes back.
    r_SetRenderGlueHooks(RenderGlueHooks{});
}

TEST(GfxBackendChoice, RecordingOnlyWhenAskedElseGlInTheWindowOrHeadless) {
    // The refused flag is for a setting that is present but not recognised. Unset and empty count
    // as no choice, and a refused setting falls back to the same choice they get: the window if
    // there is one for GL, else headless.
    struct Case {
        const char* setting;
        bool glWindow;
        gfx::Backend backend;
        bool refused;
    };
    // Matching is exact: "recording" is taken, even with a GL window at hand, while "Recording" is
    // refused.
    const Case cases[] = {
        {nullptr, true, gfx::Backend::GLWindow, false},     {nullptr, false, gfx::Backend::GLHeadless, false},
        {"", false, gfx::Backend::GLHeadless, false},       {"recording", true, gfx::Backend::Recording, false},
        {"gl", false, gfx::Backend::GLHeadless, false},     {"Recording", false, gfx::Backend::GLHeadless, true},
        {"vulkan", true, gfx::Backend::GLWindow, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check fails if ChooseBackend leaves
        // it unwritten.
        bool refused = !c.refused;
        EXPECT_EQ(gfx::ChooseBackend(c.setting, c.glWindow, &refused), c.backend) << (c.setting ? c.setting : "unset");
        EXPECT_EQ(refused, c.refused) << (c.setting ? c.setting : "unset");
    }
}

// Fits the engine's shell maker to the factory's signature; the window handle is dropped and null
// passed in its place.
gfx::IShell* EngineShell(PlatformWindowHandle) { return gfx::CreateEngineShell(nullptr); }

TEST_F(RenderGlue, TheRecordingBackendEndsTheEnginesRunWithNothingLeft) {
    ::setenv(gfx::kBackendVariable, "recording", 1);
    // The backend variable and the factory must both be in place before the start below, which is
    // what makes the shell.
    r_SetGfxShellFactory(EngineShell);
    ASSERT_EQ(r_InitRender(Mode(800, 600)), QV_OK);
    gfx::IShell* const shell = r_GetShell().GetShell();
    ASSERT_NE(shell, nullptr);
    // Proves that the setting took effect, since another backend would make the checks on recorded
    // calls meaningless.
    EXPECT_STREQ(r_GetShell().GetFirstAdapter()->identifier.description, "Recording adapter");
    // The test's own reference keeps the shell readable after the engine has shut down.
    shell->AddRef();
    r_GetDevice().Present();
    r_GetDevice().WaitForGPU();
    EXPECT_EQ(r_TermRender(), QV_OK);
    // Taking the renderer down is not enough for the check that follows: the scene's resources are
    // freed by a separate call and would otherwise still count as live.
    r_FreeSceneResources();
    EXPECT_TRUE(render_test::LiveBesideDeclarations().empty());
    r_ShutdownRenderer();
    EXPECT_TRUE(gfx::recording::ReleaseReport(shell).empty());
    // The engine has let go of every reference, so this release is the last one.
    EXPECT_EQ(shell->Release(), 0u);
    ::unsetenv(gfx::kBackendVariable);
}

}  // namespace
