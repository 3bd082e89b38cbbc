// The client manager's Init and Term as the game module and the rest of the
// engine see them: their order, what the game is told, and the hooks the
// manager installs for its life.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/commands/client_commands.h"
#include "client/manager/client_mgr.h"
#include "client/manager/client_shell_module.h"
#include "core/console/client_console.h"
#include "core/startup/client_globals.h"
#include "core/startup/input_backends.h"
#include "core/os/os_module.h"
#include "files/resources/extension_registry.h"
#include "net/replication/client_id_table.h"
#include "objects/base/object_ref.h"
#include "platform/window/fake_input.h"
#include "qv_find_obj.h"
#include "render/render_bridge.h"
#include "tests/client/support/client_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class ClientInit : public ClientFixture {
protected:
    void SetUp() override { SetUpClient(); }
};

// The module is loaded (and handed its record) first; the game hears of the
// configured render mode last, and its answer is Init's.
TEST_F(ClientInit, TheGameHearsOfTheRenderModeLastAndAnswersForInit) {
    std::ofstream("autoexec.cfg") << "\"ScreenWidth\" \"800\"\n\"DeviceName\" \"Mesa soft pipe\"\n";
    script_.On("OnEngineInitialized", [&](const TestClientCall& call, std::uintptr_t* result) {
        // The whole manager is ready by then.
        EXPECT_NE(GetExtensionRegistry().Find("Model00p"), nullptr);
        EXPECT_NE(con_FindVar(con_GetClientConsole(), "version"), nullptr);
        const auto* const mode = static_cast<const RenderMode*>(call.pointer);
        EXPECT_EQ(mode->HardwareTnL, 0u);
        EXPECT_EQ(mode->next, nullptr);
        *result = 7;
        return true;
    });
    EXPECT_EQ(Init(), 7);
    EXPECT_EQ(RecordedCalls(), (Calls{"SetInstanceHandle module", "OnEngineInitialized 800 480 32 'Mesa soft pipe' 0"}));
    // The GUID the game filled is the net manager's.
    const std::uint8_t expected[16] = {'t', 'e', 's', 't', ' ', 'c', 'l', 'i', 'e', 'n', 't', 0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(manager_->GetNetMgr().GetAppGuid(), expected, sizeof(expected)), 0);
}

TEST_F(ClientInit, TheDefaultRenderModeIs640By480By32) {
    ASSERT_EQ(Init(), QV_OK);
    RenderMode mode;
    mode.DeviceName[0] = 'x';
    manager_->GetRenderMode(&mode);
    EXPECT_EQ(mode.ScreenWidth, 640u);
    EXPECT_EQ(mode.ScreenHeight, 480u);
    EXPECT_EQ(mode.BitDepth, 32u);
    EXPECT_STREQ(mode.DeviceName, "");
}

// What the configuration set ends with the manager: a second manager in the
// same process starts from the defaults, not from the first one's settings.
TEST_F(ClientInit, TermPutsTheSettingsBackForTheNextManager) {
    std::ofstream("autoexec.cfg") << "\"ScreenWidth\" \"800\"\n\"MaxFPS\" \"30\"\nUpdateServer 0\n";
    ASSERT_EQ(Init(), QV_OK);
    ASSERT_EQ(cv::ScreenWidth, 800);
    ASSERT_EQ(cv::MaxFPS, 30.0f);
    ASSERT_FALSE(IsServerUpdateEnabled());
    Term();
    EXPECT_EQ(cv::ScreenWidth, 640);
    EXPECT_EQ(cv::MaxFPS, 0.0f);
    EXPECT_TRUE(IsServerUpdateEnabled());

    // Without the files (the settings one holds what Term saved), nothing
    // configures the second.
    DeleteClientMgr(manager_);
    std::remove("autoexec.cfg");
    std::remove("settings.cfg");
    manager_ = CreateClientMgr();
    ASSERT_NE(manager_, nullptr);
    ASSERT_EQ(Init(), QV_OK);
    RenderMode mode;
    manager_->GetRenderMode(&mode);
    EXPECT_EQ(mode.ScreenWidth, 640u);
    EXPECT_EQ(mode.ScreenHeight, 480u);
}

// A device name longer than the record's field is cut, never overrun.
TEST_F(ClientInit, ALongDeviceNameIsCutToTheRecord) {
    const std::string name(300, 'n');
    ASSERT_EQ(Init(), QV_OK);
    con_SetVarString(con_GetClientConsole(), "DeviceName", name.c_str());
    RenderMode mode;
    manager_->GetRenderMode(&mode);
    EXPECT_EQ(std::string(mode.DeviceName), name.substr(0, kRenderModeNameChars - 1));
}

// While the manager lives, client objects are found by id through the
// engine's finder, and the replication table reaches the manager; Term
// takes both away again.
TEST_F(ClientInit, HooksLiveFromInitToTerm) {
    IFindObj* finder = nullptr;
    CInterfaceHolderFor<IFindObj> holder("IFindObj.Default", 0, &finder);
    ASSERT_NE(finder, nullptr);
    ASSERT_EQ(Init(), QV_OK);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* object = nullptr;
    ASSERT_EQ(manager_->AddObject(9, info, &object, false, false), QV_OK);
    EXPECT_EQ(finder->FindClientObject(9), object);
    CObjectRef ref;
    ref.SetObject(object);
    EXPECT_EQ(ref.GetObject(), object);
    EXPECT_EQ(manager_->GetNetMgr().GetNetHandler(), &manager_->GetDefaultNetHandler());
    Term();
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_EQ(finder->FindClientObject(9), nullptr);
    EXPECT_EQ(manager_->GetNetMgr().GetNetHandler(), nullptr);
}

// Term in its order: the game hears first, while everything still stands;
// the objects go before sound, networking and the console, and those before
// the renderer's shutdown; the model type, the physics kit and the timers
// come last.
struct TermLog {
    std::vector<std::string> steps;
};
TermLog* g_termLog = nullptr;

void NoteScene() {
    g_termLog->steps.push_back(std::string("scene resources, objects ") +
                               (g_pClientMgr->GetObjectMgr().typeLists[OBJTYPE_OBJECT].IsEmpty() ? "gone" : "left") +
                               ", console " + (con_FindVar(con_GetClientConsole(), "version") ? "up" : "down"));
}
void NoteShutdown() {
    g_termLog->steps.push_back(std::string("renderer shutdown, model type ") +
                               (GetExtensionRegistry().Find("Model00p") ? "registered" : "gone"));
}

TEST_F(ClientInit, TermRunsInItsOrder) {
    TermLog log;
    g_termLog = &log;
    ASSERT_EQ(Init(), QV_OK);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* object = nullptr;
    ASSERT_EQ(manager_->AddObject(3, info, &object, false, false), QV_OK);
    script_.On("OnEngineTerm", [&](const TestClientCall&, std::uintptr_t*) {
        log.steps.push_back(std::string("game told, module ") + (os_IsModuleLoaded(kClientModuleFile) ? "loaded" : "gone") +
                            ", object " + (manager_->FindObject(3) ? "there" : "gone"));
        return false;
    });
    g_RenderBridge.FreeSceneResources = &NoteScene;
    g_RenderBridge.ShutdownRenderer = &NoteShutdown;
    g_RenderBridge.RendererStarted = 1;
    Term();
    EXPECT_EQ(log.steps, (Calls{"game told, module loaded, object there", "scene resources, objects gone, console down",
                                "renderer shutdown, model type registered"}));
    // The bridge was reset after the renderer went.
    EXPECT_EQ(g_RenderBridge.ShutdownRenderer, nullptr);
    EXPECT_EQ(g_RenderBridge.RendererStarted, 0);
    EXPECT_EQ(GetExtensionRegistry().Find("Model00p"), nullptr);
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_EQ(manager_->GetMainTimer(), nullptr);
    EXPECT_EQ(manager_->GetClientRecordsInUse(), 0u);
    g_termLog = nullptr;
}

// Told when Term removes the object it watches.
class ProbeRef final : public CObjectRef, public IObjectRefReceiver {
public:
    IObjectRefReceiver* GetReceiver() override { return this; }
    void OnObjectRemoved(CObjectRef&, CQVObject*) override {
        if (probe) probe();
    }
    std::function<void()> probe;
};

// The programs the game registered on the client console (user value bit
// 0) go with its module, before the objects; the engine's own stay.
TEST_F(ClientInit, TheGamesConsoleProgramsGoWithItsModule) {
    ASSERT_EQ(Init(), QV_OK);
    ConsoleState* const console = con_GetClientConsole();
    ASSERT_NE(con_AddProgram(console, "GameThing", [](int, char**) {}, 1), nullptr);
    ASSERT_NE(con_AddProgram(console, "EngineThing", [](int, char**) {}, 0), nullptr);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* object = nullptr;
    ASSERT_EQ(manager_->AddObject(3, info, &object, false, false), QV_OK);
    ProbeRef ref;
    ref.SetObject(object);
    bool probed = false;
    ref.probe = [&] {
        probed = true;
        EXPECT_EQ(con_FindProgram(console, "GameThing"), nullptr);
        EXPECT_NE(con_FindProgram(console, "EngineThing"), nullptr);
        EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    };
    Term();
    EXPECT_TRUE(probed);
}

}  // namespace

// With input on, Init starts the input manager over the platform's devices:
// without a keyboard or a mouse it fails with 28 and the game hears nothing
// of a render mode; with both, the game finds them through "IQVInput".
class ClientInput : public ClientFixture {
protected:
    // The manager takes the platform's input when it is made.
    void SetUp() override {
        sys_SetInputBackend(&input_);
        SetUpClient();
    }
    void TearDown() override {
        ClientFixture::TearDown();
        sys_SetInputBackend(nullptr);
    }
    QVResult InitWithInput() {
        g_ClientGlobals.inputEnabled = 1;
        return Init();
    }
    FakeInputBackend input_;
};

TEST_F(ClientInput, InitFailsWithoutAKeyboardOrAMouse) {
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "no mouse" : "no keyboard");
        DeleteClientMgr(manager_);
        input_.SetHasKeyboard(keyboard);
        input_.SetHasMouse(!keyboard);
        manager_ = CreateClientMgr();
        ASSERT_NE(manager_, nullptr);
        EXPECT_EQ(InitWithInput(), QV_CANTINITIALIZEINPUT);
        Term();
    }
}

TEST_F(ClientInput, InitStartsTheDevicesAndTermStopsThem) {
    ASSERT_EQ(InitWithInput(), QV_OK);
    EXPECT_TRUE(input_.IsStarted());
    Term();
    EXPECT_FALSE(input_.IsStarted());
}
