// The sample game's client shell on the engine's client, headless on the
// recording device backend the environment picks: the game's own render mode
// starts the renderer, and the window's focus takes it down and back up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "core/startup/startup_hooks.h"
#include "core/startup/window_proc.h"
#include "platform/window/fake_window.h"
#include "render/device/d3d_shell.h"
#include "render/device/shell_factory.h"
#include "render/render_bridge.h"
#include "support/fake_render_services.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/client/support/recording_backend.h"

namespace {

using Lines = std::vector<std::string>;

StartupHooks RendererHooks() {
    StartupHooks hooks;
    hooks.restartRender = r_RestartRender;
    hooks.termRender = r_TermRender;
    hooks.isRendererInitialised = r_IsRendererInitialised;
    hooks.isSoundInitialised = [] { return false; };
    return hooks;
}

class SampleGameRender : public ClientFixture {
protected:
    void SetUp() override {
        sys_SetWindowBackend(&window_);
        sys_SetStartupHooks(RendererHooks());
        WindowCreateInfo info;
        info.width = 320;
        info.height = 200;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        sys_SetConsoleEnable(true);
        text_.SetScreen(640, 480);
        text_.SetGlyph(RenderRect{0, 0, 8, 15});
        SetUpClient("GameClient.dll");
        // The window's messages reach the engine's rules only while it runs.
        sys_SetClientMgr(manager_);
        g_ClientGlobals.running = 1;
    }
    void TearDown() override {
        g_ClientGlobals.running = 0;
        sys_SetClientMgr(nullptr);
        ClientFixture::TearDown();
        sys_SetStartupHooks(StartupHooks{});
        g_ClientGlobals.mainWindow = 0;
        sys_SetWindowBackend(nullptr);
    }

    // What the game printed about its renderer since the last call.
    Lines GameLines() {
        Lines game;
        for (const std::string& line : prints_.Lines()) {
            if (line.rfind("Render", 0) == 0) game.push_back(line);
        }
        prints_.Clear();
        return game;
    }
    static std::string Var(const char* name) {
        const ConsoleVar* const variable = con_FindVar(con_GetClientConsole(), name);
        return variable && variable->value ? variable->value : "(unset)";
    }
    void Focus(bool gained) const {
        WindowMessage message;
        message.window = g_ClientGlobals.mainWindow;
        message.kind = WindowMessageKind::ActivateApp;
        message.first = gained ? 1 : 0;
        MainWndProc(message);
    }

    RecordingBackend backend_;
    FakeWindowBackend window_;
    FakeRenderServices text_;
    PrintCapture prints_;
};

TEST_F(SampleGameRender, TheGameStartsTheRendererAndTheFocusRestartsIt) {
    ASSERT_EQ(Init(), QV_OK);
    EXPECT_TRUE(r_IsRendererInitialised());
    ASSERT_NE(r_GetShell().GetFirstAdapter(), nullptr);
    EXPECT_STREQ(r_GetShell().GetFirstAdapter()->identifier.description, "Recording adapter");
    const std::string device = r_GetShell().GetFirstAdapter()->identifier.deviceName;
    ASSERT_FALSE(device.empty());
    const Lines started = {"Renderer up.", "Render mode 640 x 480 x 32 on \"" + device + "\"."};
    EXPECT_EQ(GameLines(), started);
    // The console values describe the mode the device runs.
    EXPECT_EQ(Var("ScreenWidth"), "640");
    EXPECT_EQ(Var("ScreenHeight"), "480");
    EXPECT_EQ(Var("BitDepth"), "32");
    EXPECT_EQ(Var("DeviceName"), device);

    Focus(false);
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_EQ(GameLines(), Lines{"Renderer down."});
    Focus(false);  // only the change acts
    EXPECT_EQ(GameLines(), Lines{});

    Focus(true);
    EXPECT_TRUE(r_IsRendererInitialised());
    EXPECT_EQ(GameLines(), started);
    EXPECT_EQ(Var("ScreenWidth"), "640");
    EXPECT_EQ(Var("DeviceName"), device);
}

// A game without a picture is no game: a device that cannot start ends the
// start-up with the reason the engine gives.
TEST_F(SampleGameRender, AModeThatCannotStartEndsTheStartUp) {
    r_SetGfxShellFactory(nullptr);
    EXPECT_EQ(Init(), QV_UNABLETORESTOREVIDEO);
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_EQ(GameLines(), Lines{});
}

}  // namespace
