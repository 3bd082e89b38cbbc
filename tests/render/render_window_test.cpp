// The renderer in the engine's own main window on a virtual X display: the
// executable's shell choice takes the GL window shell, which offers the
// display's own mode, and a windowed start centres the window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <stdlib.h>

#include <string>

#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "platform/child_process.h"
#include "platform/gfx/gfx_owned.h"
#include "platform/gfx/sdl/gfx_backend.h"
#include "platform/window/sdl_window.h"
#include "render/device/d3d_device.h"
#include "render/device/shell_factory.h"
#include "render/startup/init_device.h"
#include "render/startup/render_entries.h"
#include "support/temp_folder.h"

#ifdef QV_TEST_HAVE_X11
#include "support/virtual_display.h"

namespace {

SdlWindowBackend* g_backend = nullptr;

gfx::IShell* EngineShell(PlatformWindowHandle window) { return gfx::CreateEngineShell(g_backend->GetNativeWindow(window)); }

// Where the window's client area is on the screen.
bool ClientOrigin(Display* display, SDL_Window* window, int* x, int* y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    XSync(display, False);
    Window child = 0;
    return XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, x, y, &child);
}

TEST(RendererWindow, TheWindowShellStartsInTheMainWindowAndAWindowIsCentred) {
    const std::string xvfb = FindProgram("Xvfb");
    ASSERT_FALSE(xvfb.empty()) << "Xvfb is not installed (scripts/install-deps)";
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(xvfb, folder, "1280x1024x24"));
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv(gfx::kBackendVariable);
    // The backend, its window and SDL stay up to the end of the process, as
    // in the GL window test.
    g_backend = new SdlWindowBackend;
    ASSERT_FALSE(g_backend->IsHeadless());
    sys_SetWindowBackend(g_backend);
    WindowCreateInfo create;
    create.title = "renderer window";
    create.width = 320;
    create.height = 200;
    g_ClientGlobals.mainWindow = g_backend->CreateMainWindow(create);
    ASSERT_NE(g_ClientGlobals.mainWindow, 0u);
    g_backend->ShowWindow(g_ClientGlobals.mainWindow);

    ASSERT_TRUE(con_InitClientConsole());
    con_Execute(con_GetClientConsole(), "Windowed 1");
    r_ResetRenderBridge();
    r_SetupRenderBridge(&g_RenderBridge);
    r_SetGfxShellFactory(EngineShell);
    RenderInitRecord record{};
    record.mode.ScreenWidth = 1280;
    record.mode.ScreenHeight = 1024;
    record.mode.BitDepth = 32;
    record.window = g_ClientGlobals.mainWindow;
    ASSERT_TRUE(r_InitDevice(&record));
    // The GL shell of the window, with the display's one mode.
    const D3DAdapterRecord* const adapter = r_GetShell().GetFirstAdapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_STRNE(adapter->identifier.description, "Recording adapter");
    EXPECT_EQ(r_GetShell().GetDesktopMode().width, 1280u);
    ASSERT_EQ(adapter->devices.at(0).modes.size(), 1u);
    EXPECT_EQ(g_RenderBridge.StartedMode.ScreenWidth, 1280u);
    r_GetDevice().Present();

    SDL_Window* const window = static_cast<SDL_Window*>(g_backend->GetNativeWindow(g_ClientGlobals.mainWindow));
    int x = -1, y = -1;
    ASSERT_TRUE(ClientOrigin(display.Get(), window, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // A smaller client area goes to the middle of the desktop.
    r_PlaceWindow(g_ClientGlobals.mainWindow, true, 480, 640);
    ASSERT_TRUE(ClientOrigin(display.Get(), window, &x, &y));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 272);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    r_ShutdownRenderer();
    con_TermClientConsole();
    sys_SetWindowBackend(nullptr);
    EXPECT_EQ(gfx::HeldObjectCount(), 0u);
}

}  // namespace

#endif
