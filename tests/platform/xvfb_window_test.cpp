// The engine on a real (virtual) X display: it opens its 320 x 200 window,
// keeps running its loop, and ends with 0 within a second of SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "child_process.h"
#include "support/temp_folder.h"

#ifdef QV_TEST_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

using namespace std::chrono_literals;

#ifdef QV_TEST_HAVE_X11

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    ~VirtualDisplay() {
        if (display_) XCloseDisplay(display_);
        server_.Signal(SIGTERM);
        server_.Wait(5s);
    }

    bool Start(const std::string& program, const TempFolder& folder) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return false;
        ChildProcess::Options options;
        options.args = {program, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp"};
        options.stderrFile = folder.Disk("xvfb.err");
        const bool started = server_.Start(options);
        ::close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (started && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeFds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }

    const std::string& Name() const { return name_; }
    Display* Get() const { return display_; }

    // A mapped window with that title anywhere below the root; 0 for none.
    Window FindMapped(const char* title) { return FindBelow(DefaultRootWindow(display_), title); }

private:
    Window FindBelow(Window parent, const char* title) {
        Window root = 0;
        Window unused = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, parent, &root, &unused, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display_, children[i], &name) && name) {
                if (std::string(name) == title && XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
                XFree(name);
            }
            if (!found) found = FindBelow(children[i], title);
        }
        if (children) XFree(children);
        return found;
    }

    ChildProcess server_;
    std::string name_;
    Display* display_ = nullptr;
};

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

    const auto signalled = std::chrono::steady_clock::now();
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(10s));
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

#else

TEST(XvfbWindow, OpensItsWindowRunsAndEndsOnSigterm) { GTEST_SKIP() << "built without the X11 client library"; }

#endif

}  // namespace
