// The renderer's start-up, restart and shutdown through r_InitDevice and the
// table's entries: which adapter and mode start, what the table says about
// them, the window's placement and the fixed orders of the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/startup/init_device.h"
#include "render/world/render_world_data.h"
#include "render/textures/texture_ref.h"
#include "support/renderer_fixture.h"

namespace {

using render_test::FactoryScript;
using render_test::Mode;
using render_test::Renderer;

using RendererStart = Renderer;

// An adapter is found by its device name without regard to case. An empty or unknown name is no
// error and gives adapter 0.
TEST_F(RendererStart, StartsOnTheNamedAdapterOrTheFirstOne) {
    // The second adapter is a copy of the first under another name, so only the name can decide
    // between them.
    gfx::recording::Adapter second = FactoryScript().adapters[0];
    std::snprintf(second.identifier.deviceName, sizeof(second.identifier.deviceName), "\\\\.\\DISPLAY2");
    FactoryScript().adapters.push_back(second);
    struct Case {
        const char* requested;
        const char* started;
        std::uint32_t ordinal;
    };
    const Case cases[] = {
        {"\\\\.\\display2", "\\\\.\\DISPLAY2", 1},
        {"", "\\\\.\\DISPLAY1", 0},
        {"No such adapter", "\\\\.\\DISPLAY1", 0},
    };
    for (const Case& c : cases) {
        // A device that already exists would be reset on its own adapter whatever the request
        // says, so each case has to start from nothing.
        r_ShutdownRenderer();
        ASSERT_TRUE(Start(Mode(800, 600, 32, c.requested))) << c.requested;
        EXPECT_STREQ(Started().DeviceName, c.started) << c.requested;
        EXPECT_EQ(r_GetDevice().GetAdapterRecord()->ordinal, c.ordinal) << c.requested;
        // The name the table shows selects its adapter again.
        EXPECT_EQ(r_GetShell().FindAdapter(Started().DeviceName), r_GetDevice().GetAdapterRecord());
    }
}

// A size that is not in the adapter's list is replaced by 640 x 480 and not by the nearest one.
// Started() and the present parameters must then show the mode in use, not the one requested.
TEST_F(RendererStart, AnUnofferedSizeStartsTheDefaultModeAndTheTableSaysSo) {
    struct Case {
        RenderMode requested;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {Mode(1024, 768), 1024, 768},
        {Mode(1000, 700), 640, 480},
        {Mode(0, 0), 640, 480},
        // Full screen at 16 bits finds nothing: only 32-bit modes are listed.
        {Mode(1024, 768, 16), 640, 480},
    };
    for (const Case& c : cases) {
        r_ShutdownRenderer();
        ASSERT_TRUE(Start(c.requested));
        EXPECT_EQ(Started().ScreenWidth, c.width);
        EXPECT_EQ(Started().ScreenHeight, c.height);
        // Holds for the 16-bit request as well, because the depth reported is that of the mode
        // that started.
        EXPECT_EQ(Started().BitDepth, 32u);
        EXPECT_EQ(Started().HardwareTnL, 1);
        EXPECT_EQ(Started().next, nullptr);
        EXPECT_EQ(r_GetDevice().GetPresentParameters().backBufferWidth, c.width);
    }
}

TEST_F(RendererStart, BadStartsFailWithNothingRolledBack) {
    FactoryScript().adapters.clear();
    EXPECT_FALSE(Start(Mode(640, 480)));
    EXPECT_FALSE(r_GetDevice().Exists());

    // No mode to fall back to.
    FactoryScript() = gfx::recording::DefaultScript();
    // The list lacks 640 x 480, so both the request and the default mode come up empty.
    FactoryScript().adapters[0].modes = {{320, 240, 60, gfx::FMT_X8R8G8B8}};
    EXPECT_FALSE(Start(Mode(640, 480)));
    EXPECT_FALSE(r_GetDevice().Exists());
    // A failed start leaves the reported mode cleared.
    EXPECT_EQ(Started().ScreenWidth, 0u);

    // A depth chain that ends in 0 creates nothing, and the 32-bit fall-back
    // is refused as well.
    FactoryScript() = gfx::recording::DefaultScript();
    // Makes the first two tries at creating a device fail, so that the fall-back fails along with
    // the request.
    FactoryScript().failingTries["CreateDevice"] = {1, 2};
    Console("StencilBitDepth 3");
    EXPECT_FALSE(Start(Mode(640, 480)));
    EXPECT_EQ(debugOutput_.back(), "Error: Fall-back failed.\n");
    // The shader libraries load only once a device exists, so a failed start must not have reached
    // that step.
    EXPECT_TRUE(std::find(steps_.begin(), steps_.end(), "CShaderLibMgr::LoadAll") == steps_.end());
    // The shell stays started; the next start makes the device.
    FactoryScript().failingTries.clear();
    Console("StencilBitDepth 8");
    EXPECT_TRUE(Start(Mode(640, 480)));
}

TEST_F(RendererStart, ARestartResetsTheDeviceAndRegistersNothingAgain) {
    ASSERT_TRUE(Start(Mode(640, 480, 32, "\\\\.\\DISPLAY1")));
    const std::vector<std::string> firstStart = steps_;
    // Only the last 14 steps are compared, from the shader libraries on. Resource types are
    // registered before the handlers, and the effects and materials load after both.
    EXPECT_EQ(std::vector<std::string>(firstStart.end() - 14, firstStart.end()),
              (std::vector<std::string>{"CShaderLibMgr::LoadAll", "CMaterialLibMgr::LoadAll", "RegisterType dds",
                                        "RegisterType Mesh00p", "RegisterHandler dds", "RegisterHandler Mesh00p",
                                        "RegisterHandler Mat00", "RegisterHandler TxAnm00", "RegisterHandler bik",
                                        "CD3DDrawPrim::LoadEffects", "CGlobalShaderTextures::Init",
                                        "CShadowBlurMaterials::Load", "StartVideoLibrary", "InitModelDecals"}));
    // Cleared so that the steps and calls seen below come from the restart alone.
    steps_.clear();
    ClearCalls();
    // The restart's request names another adapter: the device stays where it is.
    ASSERT_TRUE(Start(Mode(800, 600, 32, "elsewhere")));
    for (const std::string& step : steps_) {
        EXPECT_EQ(step.find("Register"), std::string::npos) << step;
        EXPECT_EQ(step.find("LoadAll"), std::string::npos) << step;
    }
    // The unknown adapter name would mean adapter 0 on a fresh start; on a restart it is not
    // looked at. The new size arrives through a single Reset, without a new device or another
    // query of the adapters.
    EXPECT_STREQ(Started().DeviceName, "\\\\.\\DISPLAY1");
    EXPECT_EQ(Started().ScreenWidth, 800u);
    EXPECT_TRUE(CallsStartingWith("CreateDevice(").empty());
    EXPECT_TRUE(CallsStartingWith("GetAdapterIdentifier(").empty());
    EXPECT_EQ(CallsStartingWith("Reset(800x600) = 0").size(), 1u);
}

TEST_F(RendererStart, ShutdownRunsItsOrderAndUnregistersOnlyTwoHandlers) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    steps_.clear();
    r_FreeSceneResources();
    r_ShutdownRenderer();
    // The whole sequence is compared, so a step added, dropped or moved fails here. Device objects
    // go before the managers, and the device before the shell that made it. Of the five handlers
    // registered at start-up, only those for dds and Mat00 are taken out again.
    EXPECT_EQ(steps_, (std::vector<std::string>{
                          "CGlobalShaderTextures::Release", "CShadowBlurMaterials::Release", "FreeWorldRenderData",
                          "CD3DDevice::ReleaseDeviceObjects", "release effects", "release render targets",
                          "release default-pool surfaces", "release video textures", "release custom-render buffers",
                          "ShowCursor", "CMaterialMgr::Term", "CShaderMgr::Term", "CD3DDrawPrim::Release", "CTextureAnimMgr::Term",
                          "CMaterialLibMgr::Term", "UnregisterHandler dds", "UnregisterHandler Mat00", "TermModelDecals",
                          "CD3DDevice::Term", "CD3DShell::Term"}));
    EXPECT_FALSE(r_GetDevice().Exists());
    EXPECT_EQ(r_GetShell().GetShell(), nullptr);
    // Nothing made through the gfx interface may still be held once the shell is gone.
    EXPECT_EQ(gfx::HeldObjectCount(), 0u);
}

// The show count has to stay balanced: each start takes 1 away and each release of the device
// objects gives it back. If either ran twice, the count would drift and the cursor would stay
// hidden or shown.
TEST_F(RendererStart, TheCursorHidesAtEveryStartAndShowsWhenTheDeviceObjectsGo) {
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_EQ(window_.CursorShowCount(), -1);
    r_ReleaseDeviceObjects();
    EXPECT_EQ(window_.CursorShowCount(), 0);
    ASSERT_TRUE(Start(Mode(640, 480)));
    EXPECT_EQ(window_.CursorShowCount(), -1);
}

TEST_F(RendererStart, TheWindowIsPlacedAsAWindowOrMadeTopmost) {
    window_.SetDesktopRect({0, 0, 1280, 1024});
    window_.SetFrameBorders({4, 24, 4, 4});
    struct Case {
        const char* settings;
        RenderMode requested;
        bool onTop;
        PlatformRect frame;  // unset when the window must not move
    };
    // The client area is centred on the desktop and the borders are added around it. For 800 x 600
    // on 1280 x 1024 it starts at 240, 212; borders of 4 and 24 move the frame to 236, 188, and
    // its size is 808 x 628. A client as large as the desktop would start at -4, -24, which is
    // raised to 0, 0.
    const Case cases[] = {
        {"Windowed 1", Mode(800, 600), false, {236, 188, 1044, 816}},
        // With no device to draw full screen, the window stays a window.
        {"Windowed 0; nullrender 1", Mode(1024, 768), false, {124, 104, 1156, 900}},
        // Larger than the desktop: the frame starts at 0, 0 and keeps its size.
        {"Windowed 1", Mode(1280, 1024), false, {0, 0, 1288, 1052}},
        {"Windowed 0; nullrender 0", Mode(800, 600), true, {}},
    };
    for (const Case& c : cases) {
        r_ShutdownRenderer();
        // Puts the window back to a known state, so that an empty frame afterwards means the start
        // did not move it.
        window_.SetAlwaysOnTop(g_ClientGlobals.mainWindow, false);
        window_.SetWindowFrame(g_ClientGlobals.mainWindow, {});
        Console(c.settings);
        ASSERT_TRUE(Start(c.requested)) << c.settings;
        const FakeWindowBackend::CreatedWindow& window = MainWindow();
        EXPECT_EQ(window.onTop, c.onTop) << c.settings;
        EXPECT_EQ(window.frame.left, c.frame.left) << c.settings;
        EXPECT_EQ(window.frame.top, c.frame.top) << c.settings;
        EXPECT_EQ(window.frame.right, c.frame.right) << c.settings;
        EXPECT_EQ(window.frame.bottom, c.frame.bottom) << c.settings;
        // The client size is checked only for a placed window, since a topmost one is not resized
        // here.
        if (!c.onTop) {
            EXPECT_EQ(window.width, static_cast<std::int32_t>(c.requested.ScreenWidth)) << c.settings;
            EXPECT_EQ(window.height, static_cast<std::int32_t>(c.requested.ScreenHeight)) << c.settings;
        }
    }
}

// The rest of the program reaches the renderer through this table, so the pointer must lead to it
// and the entries compared must be the renderer's own functions.
TEST_F(RendererStart, TheTableCarriesTheRenderersEntries) {
    ASSERT_EQ(g_pRenderBridge, &g_RenderBridge);
    const RenderBridge& bridge = g_RenderBridge;
    EXPECT_EQ(bridge.InitDevice, &r_InitDevice);
    EXPECT_EQ(bridge.ShutdownRenderer, &r_ShutdownRenderer);
    EXPECT_EQ(bridge.LoadWorldRenderData, &r_LoadWorldRenderData);
    EXPECT_EQ(bridge.GetDeviceCaps, &r_GetDeviceCaps);
    // Entries with null arguments do nothing.
    EXPECT_FALSE(bridge.SetObjectMaterial(nullptr, 0, nullptr));
    EXPECT_EQ(bridge.GetObjectMaterial(nullptr, 0), nullptr);
    EXPECT_EQ(bridge.CreateModelRenderData(nullptr), nullptr);
    EXPECT_EQ(bridge.CreateModelInstanceRenderData(nullptr), nullptr);
    EXPECT_FALSE(bridge.LoadTextureRef(nullptr, "a.dds"));
    bridge.FreeTextureRef(nullptr);
    // A null argument gives exactly 0 as the rate, so the comparison needs no tolerance.
    EXPECT_EQ(bridge.MeasureFillRate(nullptr), 0.0);

    // Texture references come cleared from their pool and go back to it.
    std::vector<CTextureRef*> refs;
    // Takes 70 references before giving any back, so that they are all in use at once and none can
    // be an earlier one handed out again.
    for (int i = 0; i < 70; ++i) refs.push_back(bridge.AllocTextureRef());
    for (const CTextureRef* ref : refs) {
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->GetKind(), 0u);
        EXPECT_EQ(ref->GetObject(), nullptr);
    }
    EXPECT_EQ(r_TextureRefsInUse(), 70u);
    // A valid reference with a null name is refused as well, and it still has to be freed like the
    // others.
    EXPECT_FALSE(bridge.LoadTextureRef(refs[0], nullptr));
    // Every reference goes back through the table, the one whose load failed included, and the
    // count of those in use returns to 0.
    for (CTextureRef* ref : refs) bridge.FreeTextureRef(ref);
    EXPECT_EQ(r_TextureRefsInUse(), 0u);
}

}  // namespace
