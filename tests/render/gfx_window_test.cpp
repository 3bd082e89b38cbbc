// The GL backend in the engine's own main window on a virtual X display: the
// window is made for GL, and a presented frame shows upright and in its colours.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "platform/child_process.h"
#include "platform/gfx/sdl/gl_sdl_window.h"
#include "platform/window/sdl_window.h"
#include "support/temp_folder.h"

#ifdef QV_TEST_HAVE_X11
#include "support/virtual_display.h"

// What the window system's libraries keep until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libxcb.so\nleak:libSDL2\nleak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libLLVM\n";
}

namespace {

using namespace std::chrono_literals;


TEST(GLWindow, PresentShowsTheFrameUprightInItsColours) {
    const std::string xvfb = FindProgram("Xvfb");
    ASSERT_FALSE(xvfb.empty()) << "Xvfb is not installed (scripts/install-deps)";
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(xvfb, folder, "640x480x24"));
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // The backend, its window and SDL stay up to the end of the process (see below).
    static SdlWindowBackend& backend = *new SdlWindowBackend;
    ASSERT_FALSE(backend.IsHeadless());
    WindowCreateInfo create;
    create.title = "gl window";
    create.width = 64;
    create.height = 48;
    const PlatformWindowHandle handle = backend.CreateMainWindow(create);
    ASSERT_NE(handle, 0u);
    backend.ShowWindow(handle);
    SDL_Window* const window = static_cast<SDL_Window*>(backend.GetNativeWindow(handle));
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);
    gfx::IShell* const shell = gfx::gl::CreateWindowShell(window);
    ASSERT_NE(shell, nullptr);
    gfx::PresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 48;
    parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
    parameters.windowed = true;
    gfx::IDevice* device = nullptr;
    ASSERT_EQ(shell->CreateDevice(0, gfx::DEVTYPE_HAL, 0, 0, &parameters, &device), gfx::OK);
    // Red above, blue below, a green pixel in the top left corner.
    ASSERT_EQ(device->Clear(0, nullptr, gfx::clear::TARGET, 0xFF0000FFu, 1, 0), gfx::OK);
    const gfx::Rect top{0, 0, 64, 24}, corner{0, 0, 1, 1};
    ASSERT_EQ(device->Clear(1, &top, gfx::clear::TARGET, 0xFFFF0000u, 1, 0), gfx::OK);
    ASSERT_EQ(device->Clear(1, &corner, gfx::clear::TARGET, 0xFF00FF00u, 1, 0), gfx::OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), gfx::OK);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    XSync(display.Get(), False);
    XImage* const image = XGetImage(display.Get(), info.info.x11.window, 0, 0, 64, 48, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(XGetPixel(image, 10, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(XGetPixel(image, 10, 40) & 0xFFFFFF, 0x0000FFu);
    XDestroyImage(image);

    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(shell->Release(), 0u);
    // The window and SDL stay up to the end of the process: closing them
    // unloads the window system's libraries, and a leak checker could then
    // no longer name (and so not pass over) what those keep.
}

}  // namespace

#endif
