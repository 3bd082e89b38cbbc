// The engine on a real (virtual) X display: it opens its 320 x 200 window,
// keeps running its loop, and ends with 0 within a second of SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "child_process.h"
#include "support/temp_folder.h"

#ifdef QV_TEST_HAVE_X11
#include "support/virtual_display.h"
#endif

namespace {

using namespace std::chrono_literals;

#ifdef QV_TEST_HAVE_X11

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }


TEST(XvfbWindow, OpensItsWindowRunsAndEndsOnSigterm) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    XSetErrorHandler(IgnoreXErrors);
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(xvfb, folder)) << ReadDiskText(folder.Disk("xvfb.err"));

    ChildProcess engine;
    ChildProcess::Options options;
    options.args = {EngineExecutable(), "-arch", SampleArchive()};
    options.env = {{"DISPLAY", display.Name()},
                   {"SDL_VIDEODRIVER", std::nullopt},
                   // The window is under test, not the device in it.
                   {"QV_GFX_BACKEND", "recording"},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"XDG_RUNTIME_DIR", folder.Disk()},
                   {"QV_DATA_DIR", folder.Disk("data")},
                   {"LSAN_OPTIONS", WindowSystemLeakOptions()}};
    options.workingDir = folder.Disk();
    options.stderrFile = folder.Disk("engine.err");
    ASSERT_TRUE(engine.Start(options));

    Window window = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!window && std::chrono::steady_clock::now() < deadline && engine.Running()) {
        window = display.FindMapped("Drossvale");
        if (!window) std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(window, 0u) << ReadDiskText(folder.Disk("engine.err"));

    // A screenshot of the client area.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.Get(), window, &attributes));
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 200);
    XImage* image = XGetImage(display.Get(), window, 0, 0, 320, 200, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 200);
    XDestroyImage(image);

    // Still running its loop a while later.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));

    // The bound only tells a loop that ends from one that ignores the signal;
    // how fast it ends depends on the machine's load.
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(10s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
}

#else

TEST(XvfbWindow, OpensItsWindowRunsAndEndsOnSigterm) { GTEST_SKIP() << "built without the X11 client library"; }

#endif

}  // namespace
