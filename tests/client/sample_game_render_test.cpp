// The sample game's client shell on the engine's client, headless on the
// recording device backend the environment picks: the game's own render mode
// starts the renderer, and the window's focus takes it down and back up; its
// sounds start with it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "core/startup/startup_hooks.h"
#include "core/startup/window_proc.h"
#include "fake_driver/recording_sound_sys.h"
#include "files/resources/resource_mgr.h"
#include "net/messages/message_factory.h"
#include "platform/window/fake_window.h"
#include "qv_client_shell.h"
#include "qv_message.h"
#include "qv_sound_mgr.h"
#include "render/device/d3d_shell.h"
#include "render/device/shell_factory.h"
#include "render/render_bridge.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"
#include "support/fake_render_services.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/client/support/recording_backend.h"
#include "tests/sound/support/one_driver_factory.h"
#include "tools/wave/wave_writer.h"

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
    void SetUp() override { StartUp("GameClient.dll"); }
    void StartUp(const char* module) {
        sys_SetWindowBackend(&window_);
        sys_SetStartupHooks(RendererHooks());
        WindowCreateInfo info;
        info.width = 320;
        info.height = 200;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        sys_SetConsoleEnable(true);
        text_.SetScreen(640, 480);
        text_.SetGlyph(RenderRect{0, 0, 8, 15});
        SetUpClient(module);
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

// The sample game's client sounds over the recording sound driver: sound
// starts with the game, the game's answers reach the sound manager, and a
// raised count plays the pickup chime at the listener.
QV_HOLDER(IClientShell, g_gameShell, kClientShellName, kClientShellVersion);

constexpr const char* kChime = "sounds\\pickup.wav";

class SampleGameSound : public SampleGameRender {
protected:
    void SetUp() override {
        before_ = SetSoundSysFactory(&factory_);
        StartUp("GameClient.dll");
        const auto chime = wave_Write(wave_Pcm16(std::vector<std::int16_t>(2205, 1000), 1, 22050));
        std::filesystem::create_directories(folder_.Disk("content/sounds"));
        std::ofstream(folder_.Disk("content/sounds/pickup.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(chime.data()), static_cast<std::streamsize>(chime.size()));
        GetResourceMgr().Init(false);
        // The game gives the loader its load context and starts sound as the
        // engine tells it it is up.
        ASSERT_EQ(Init(), QV_OK);
        ASSERT_NE(g_gameShell, nullptr);
    }
    void TearDown() override {
        cv::SoundUseSecondaryReverbs = 0;
        SampleGameRender::TearDown();
        GetSoundMgr()->ForgetProviders();
        if (CResource* const resource = GetResourceMgr().FindResource(kChime)) {
            while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
            resource->Release();
        }
        GetResourceMgr().SetLoadContext(nullptr);
        SetSoundSysFactory(before_);
        driver_->Release();
    }
    // A count message as the game's server sends it, or cut to its first bits.
    void Tell(std::uint32_t count, std::uint32_t bits = 16) {
        IQVMessageWriter* const writer = CreateMessageWriter();
        writer->AddRef();
        writer->WriteBits(1, 8);
        if (bits > 8) writer->WriteBits(count, bits - 8);
        IQVMessageReader* const reader = writer->Read();
        reader->AddRef();
        g_gameShell->OnMessage(reader);
        reader->Release();
        writer->Release();
    }

    CRecordingSoundSys* driver_ = new CRecordingSoundSys();
    OneDriverFactory factory_{driver_};
    ISoundSysFactory* before_ = nullptr;
};

TEST_F(SampleGameSound, SoundStartsOverTheProviderThatOpens) {
    EXPECT_NE(GetResourceMgr().GetLoadContext(), nullptr) << "without one no sound file loads";
    EXPECT_TRUE(GetSoundMgr()->IsInitialised());
    // Its listener is open: the game chose the driver's provider.
    EXPECT_GE(driver_->CountOf("OpenListener"), 1u);
}

TEST_F(SampleGameSound, TheGamesAnswersReachTheSoundManager) {
    float occlusion = 0.0f;
    float obstruction = 0.0f;
    g_gameShell->OnSoundOcclusionHit(nullptr, &occlusion, &obstruction);
    EXPECT_LT(occlusion, 0.0f) << "taken as the smallest of the hits";
    EXPECT_GT(obstruction, 0.0f) << "taken as the largest";
    char name[80];
    std::memset(name, 'x', sizeof name);
    ASSERT_TRUE(g_gameShell->GetSoundFilterName(QVVector(0.0f, 50.0f, 0.0f), name));
    EXPECT_STREQ(name, "Sample Room");
    // The engine asks for the room's parameters as a secondary reverb takes it.
    cv::SoundUseSecondaryReverbs = 1;
    std::int32_t slot = -1;
    ASSERT_EQ(GetSoundMgr()->GetFilterSlot("Sample Room", &slot), QV_OK);
    EXPECT_GE(slot, 0);
}

TEST_F(SampleGameSound, ARaisedCountPlaysThePickupChimeOnce) {
    ASSERT_EQ(GetSoundMgr()->GetPlayingCount(), 0u);
    Tell(1, 8);
    Tell(1, 24);
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 0u) << "a cut or long message plays nothing";
    Tell(1);
    ASSERT_EQ(GetSoundMgr()->GetPlayingCount(), 1u);
    const CSoundInstance* const chime = GetSoundMgr()->GetPlaying(0);
    EXPECT_TRUE(chime->IsClientSound());
    Tell(1);
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 1u) << "the same count again";
    Tell(2);
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 2u);
}

}  // namespace
