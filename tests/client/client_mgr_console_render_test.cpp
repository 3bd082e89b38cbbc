// What the client manager does with the console window, the error log, the
// client commands, the perf graphs and the renderer's start-up: the console
// mode started by "RestartRender", the window following every renderer
// start, the keys while the console is up, the frame-rate graph, the
// device started by a game's render mode over the sample archive and the
// clean end of all of them in Term.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/interface/client_interface.h"
#include "client/interface/client_session_slots.h"
#include "client/commands/client_commands.h"
#include "client/manager/client_mgr.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/console/console_view.h"
#include "core/console/error_log.h"
#include "core/errors/error_text.h"
#include "core/graphs/perf_graph_mgr.h"
#include "files/manager/file_mgr.h"
#include "platform/window/fake_window.h"
#include "qv_key_codes.h"
#include "render/effects/shader_mgr.h"
#include "render/glue/render_glue.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/materials/material_mgr.h"
#include "support/disk_bytes.h"
#include "support/fake_render_services.h"
#include "support/print_capture.h"
#include "support/virtual_clock.h"
#include "tests/client/support/client_fixture.h"
#include "tests/render/support/material_fixture.h"
#include "tests/render/support/renderer_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using test_bytes::ReadDiskText;

// The client on the recording device backend, in the fake main window, with
// a scripted text interface for the console window's font.
class ClientConsoleRender : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient();
        render_test::FactoryScript() = gfx::recording::DefaultScript();
        render_test::MadeShells().clear();
        r_SetGfxShellFactory(render_test::ScriptedShell);
        sys_SetWindowBackend(&window_);
        WindowCreateInfo info;
        info.width = 320;
        info.height = 200;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        sys_SetConsoleEnable(true);
        text_.SetScreen(640, 480);
        text_.SetGlyph(RenderRect{0, 0, 8, 15});
        ASSERT_EQ(Init(), QV_OK);
        script_.Clear();
    }
    void TearDown() override {
        ClientFixture::TearDown();
        r_SetGfxShellFactory(nullptr);
        g_ClientGlobals.mainWindow = 0;
        sys_SetWindowBackend(nullptr);
        EXPECT_EQ(gfx::HeldObjectCount(), 0u) << "device objects outlived the client";
    }

    static void Run(const char* line) { con_Execute(con_GetClientConsole(), line); }
    // The game's calls since the last Clear, with their two words.
    Calls Seen() const {
        Calls seen;
        for (const ScriptedClient::Seen& call : script_.Calls()) {
            seen.push_back(call.name + " " + std::to_string(call.words[0]) + " " + std::to_string(call.words[1]));
        }
        return seen;
    }

    FakeWindowBackend window_;
    FakeRenderServices text_;
};

// "RestartRender" starts the device in the console's mode; every start moves
// the console window to the new device, which makes its font there.
TEST_F(ClientConsoleRender, RestartRenderStartsTheConsoleModeAndReopensTheWindow) {
    EXPECT_FALSE(con_GetView().IsOpen());  // no renderer, no window
    Run("ScreenWidth 800");
    Run("ScreenHeight 600");
    Run("RestartRender");
    EXPECT_TRUE(r_IsRendererInitialised());
    EXPECT_EQ(g_RenderBridge.StartedMode.ScreenWidth, 800u);
    EXPECT_EQ(g_RenderBridge.StartedMode.ScreenHeight, 600u);
    EXPECT_EQ(Seen(), (Calls{"OnEvent 5 0", "OnEvent 3 0"}));
    EXPECT_TRUE(con_GetView().IsOpen());
    EXPECT_EQ(text_.LiveTexts(), 1);

    // Again: the running device goes first, and the window keeps one font.
    script_.Clear();
    Run("RestartRender");
    EXPECT_EQ(Seen(), (Calls{"OnEvent 4 0", "OnEvent 5 0", "OnEvent 3 0"}));
    EXPECT_EQ(text_.LiveTexts(), 1);
    EXPECT_EQ(text_.madeTexts.size(), 2u);
    Term();
    EXPECT_FALSE(con_GetView().IsOpen());
    EXPECT_EQ(text_.Live(), 0);
}

// A device that does not start ends the run: the game hears of the error,
// and its text waits for the exit box.
TEST_F(ClientConsoleRender, ARestartRenderThatCannotStartShutsTheClientDown) {
    render_test::FactoryScript().adapters[0].modes = {{320, 240, 60, gfx::FMT_X8R8G8B8}};
    g_ClientGlobals.running = 1;
    Run("RestartRender");
    EXPECT_FALSE(r_IsRendererInitialised());
    EXPECT_EQ(Seen(), (Calls{"OnEvent 1 51"}));
    char16_t expected[kClientErrorTextUnits];
    sys_GetErrorText(expected, kClientErrorTextUnits, QV_ERRORLOADINGRENDERDLL, {"Init Failed"});
    EXPECT_EQ(std::u16string(manager_->GetErrorText()), std::u16string(expected));
    std::int32_t exitCode = -1;
    EXPECT_TRUE(sys_PumpMessages(&exitCode));
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(expected));
}

// While the console is up the presses go to its window, which runs the
// typed line on the client console; the game hears only the releases.
TEST_F(ClientConsoleRender, KeysGoToTheConsoleWhileItIsUp) {
    manager_->RestartConsole();
    ASSERT_TRUE(con_GetView().IsOpen());
    const std::int32_t updateRate = cv::UpdateRate;
    sys_SetConsoleUp(true);
    for (const char c : std::string("UpdateRate 7")) {
        const std::uint32_t key = 0x1000u + static_cast<unsigned char>(c);
        window_.SetKeyChar(key, static_cast<char16_t>(c));
        ASSERT_TRUE(sys_QueueKeyDown(key, 1));
    }
    ASSERT_TRUE(sys_QueueKeyDown(QV_KEY_RETURN, 1));
    ASSERT_TRUE(sys_QueueKeyUp(QV_KEY_RETURN));
    manager_->DeliverKeys();
    EXPECT_EQ(cv::UpdateRate, 7);
    EXPECT_EQ(Seen(), (Calls{"OnKeyUp " + std::to_string(QV_KEY_RETURN) + " 0"}));

    // Down again, the game has its keys back.
    script_.Clear();
    sys_SetConsoleUp(false);
    ASSERT_TRUE(sys_QueueKeyDown(QV_KEY_RETURN, 1));
    manager_->DeliverKeys();
    EXPECT_EQ(Seen(), (Calls{"OnKeyDown " + std::to_string(QV_KEY_RETURN) + " 1"}));
    cv::UpdateRate = updateRate;
}

// The console's commands come with the client console and reach the
// manager; Term closes the error log, frees the window's lines, gives its
// font back and takes every hook away.
TEST_F(ClientConsoleRender, TermEndsTheLogTheWindowAndTheHooks) {
    manager_->RestartConsole();
    ASSERT_TRUE(con_GetView().IsOpen());
    Run("ErrorLog 1");
    ASSERT_TRUE(errlog_IsOpen());
    Run("ListCommands");
    ASSERT_NE(GetClientCommandHooks().restartRender, nullptr);
    ASSERT_NE(r_GetRenderGlueHooks().restartConsole, nullptr);
    Term();
    EXPECT_FALSE(errlog_IsOpen());
    EXPECT_NE(ReadDiskText(folder_.Disk("error.log")).find("RestartRender\n"), std::string::npos);
    EXPECT_FALSE(con_GetView().IsOpen());
    EXPECT_EQ(con_GetView().GetLineCount(), 0);
    EXPECT_EQ(text_.Live(), 0);
    EXPECT_EQ(GetClientCommandHooks().restartRender, nullptr);
    EXPECT_EQ(GetClientCommandHooks().processError, nullptr);
    EXPECT_EQ(r_GetRenderGlueHooks().setError, nullptr);
    EXPECT_EQ(r_GetRenderGlueHooks().restartConsole, nullptr);
    EXPECT_EQ(r_GetRenderGlueHooks().getSkyDef, nullptr);
}

// The renderer goes down after the console: nothing it or anyone else
// registers then may land in the ended store, where nothing would free it.
TEST_F(ClientConsoleRender, NoProgramIsRegisteredIntoTheEndedConsole) {
    manager_->RestartConsole();
    ASSERT_TRUE(con_GetView().IsOpen());
    Term();
    EXPECT_EQ(con_FindProgram(con_GetClientConsole(), "RebindShaders"), nullptr);
    EXPECT_EQ(cl_RegisterConsoleProgram("LateProgram", [](int, char**) {}), QV_NOTINITIALIZED);
    EXPECT_EQ(con_FindProgram(con_GetClientConsole(), "LateProgram"), nullptr);
}

// A game that sets a render mode starts the device, which reads both
// libraries of the sample archive: the sample material is built from the
// material library over the shader library's compiled effect, silently.
TEST_F(ClientConsoleRender, AGamesRenderModeStartsTheDeviceOverTheSampleArchivesLibraries) {
    render_test::FactoryScript().effects = {material_test::SampleEffect()};
    ASSERT_FALSE(render_test::FactoryScript().effects[0].source.empty());
    const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
    ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
    PrintCapture prints;

    const RenderMode mode = render_test::Mode(320, 240);
    ASSERT_EQ(cl_GetClientInterface().SetRenderMode(&mode), QV_OK);
    ASSERT_TRUE(g_RenderBridge.RendererStarted);
    EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 1u);
    const TextureAnimLibRecord* anim = nullptr;
    EXPECT_TRUE(CMaterialLibMgr::Instance().FindTextureAnim("textures\\sample.TxAnm00", &anim, nullptr));
    ASSERT_EQ(CShaderMgr::Instance().Count(), 11u)
        << "the shader library's effects (the sample's, draw-prim's three and the lit scene's four), the shadow "
           "blur's two and the rigid shadow volume's";

    CMaterial* material = nullptr;
    ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial("materials\\sample.Mat00", &material));
    EXPECT_STREQ(material->GetOwnEffect()->GetFileName(), "shaders\\sample.fx");
    EXPECT_TRUE(material->GetOwnEffect()->IsCompiled());
    EXPECT_EQ(CShaderMgr::Instance().Count(), 11u) << "the material found the library's effect";
    material->Release();
    for (const std::string& line : prints.Lines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

// The game names the library folders through the client interface; folders
// that do not exist give a device with no library and none of its effects.
TEST_F(ClientConsoleRender, TheLibraryFoldersAreTheOnesTheGameNames) {
    const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
    ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
    IQVClient& client = cl_GetClientInterface();
    ASSERT_EQ(client.SetConsoleVariableString("MatLibDir", "NoMaterials"), QV_OK);
    ASSERT_EQ(client.SetConsoleVariableString("ShaderLibDir", "NoShaders"), QV_OK);

    const RenderMode mode = render_test::Mode(320, 240);
    ASSERT_EQ(client.SetRenderMode(&mode), QV_OK);
    EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 0u);
    // Only draw-prim's three, from their own files, the shadow blur's two
    // and the rigid shadow volume's.
    EXPECT_EQ(CShaderMgr::Instance().Count(), 6u);
}

// The renderer sees the manager's sky: the list itself, its count and the
// seven transform words; once the manager is gone, an empty sky.
TEST_F(ClientConsoleRender, TheRendererReadsTheManagersSky) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* object = nullptr;
    ASSERT_EQ(manager_->AddObject(4, info, &object, false, false), QV_OK);
    ASSERT_TRUE(manager_->AddSkyObject(object));
    manager_->GetSkyTransform().pos = QVVector{1.0f, 2.0f, 3.0f};
    CQVObject** objects = nullptr;
    std::int32_t count = -1;
    float words[kSkyTransformWords] = {};
    g_RenderBridge.GetSkyDef(&objects, &count, words);
    EXPECT_EQ(objects, manager_->GetSkyObjects());
    ASSERT_EQ(count, 1);
    EXPECT_EQ(objects[0], object);
    EXPECT_EQ(std::vector<float>(words, words + kSkyTransformWords),
              (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
    Term();
    g_RenderBridge.GetSkyDef(&objects, &count, words);
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(words[0], 0.0f);
}

class ClientFrameRateGraph : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient();
        ASSERT_EQ(Init(), QV_OK);
        g_ClientGlobals.appActive = 1;
    }
    void Frame(std::uint32_t ms) {
        clock_.AdvanceMs(ms);
        ASSERT_EQ(manager_->Update(), QV_OK);
    }

    // Made before the manager, so its construction time is on this clock.
    VirtualClock clock_;
};

// Every active frame that took time adds its rate, and the graph shows the
// average; Term gives the graph back with all the others.
TEST_F(ClientFrameRateGraph, EveryActiveFrameFeedsTheGraph) {
    Frame(10);  // the time Init took, before any graph
    CPerfGraph* const graph = CPerfGraphMgr::Instance().CreateGraph("Frame rate", 4, 1, 16, 16, nullptr);
    ASSERT_NE(graph, nullptr);
    manager_->AttachFrameRateGraph(graph);
    Frame(20);
    EXPECT_FLOAT_EQ(graph->GetSample(0, 0), 50.0f);
    Frame(0);  // no time: nothing to count
    g_ClientGlobals.appActive = 0;
    Frame(100);  // inactive: no time passes
    EXPECT_EQ(graph->GetWriteIndex(), 1u);
    g_ClientGlobals.appActive = 1;
    Frame(40);  // the whole gap comes back at once: 140 ms
    EXPECT_NEAR(graph->GetSample(1, 0), 1000.0f / 140.0f, 1e-3f);
    EXPECT_EQ(graph->GetWriteIndex(), 2u);
    EXPECT_EQ(graph->GetOption(), 14u);  // (50 + 7.14) / 4, the fraction dropped

    // A graph attached in its place gives the first one back.
    CPerfGraph* const second = CPerfGraphMgr::Instance().CreateGraph("Second", 4, 1, 16, 16, nullptr);
    ASSERT_NE(second, nullptr);
    manager_->AttachFrameRateGraph(second);
    EXPECT_FALSE(CPerfGraphMgr::Instance().IsListed(graph));
    ASSERT_NE(CPerfGraphMgr::Instance().CreateGraph("The game's", 4, 1, 16, 16, nullptr), nullptr);
    Term();
    EXPECT_EQ(manager_->GetFrameRateGraph(), nullptr);
    EXPECT_TRUE(GetPerfGraphList().empty());
}

}  // namespace
