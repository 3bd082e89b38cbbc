// The SDL system cursor: the show counter switches SDL's cursor only when it
// crosses 0, and cursor images become SDL cursors on a (virtual) X display;
// without a display they are records the interface can still set and free.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "client/input/cursor.h"
#include "core/startup/input_backends.h"
#include "platform/window/sdl_cursor.h"
#include "support/temp_folder.h"

#ifdef QV_TEST_HAVE_X11
#include "platform/child_process.h"
#include "support/virtual_display.h"
#endif

namespace {

CursorImage Image(std::uint32_t width, std::uint32_t height, std::uint32_t hotX, std::uint32_t hotY) {
    CursorImage image;
    image.width = width;
    image.height = height;
    image.hotX = hotX;
    image.hotY = hotY;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF3366CCu);
    return image;
}

TEST(SdlCursor, TheCounterSwitchesTheCursorOnlyWhenItCrossesZero) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlWindowBackend window;
    ASSERT_TRUE(window.IsHeadless());
    SdlCursorBackend cursor(window);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(cursor.ShowCursor(true), 1);
    EXPECT_EQ(cursor.ShowCursor(false), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(cursor.ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(cursor.ShowCursor(false), -2);
    EXPECT_EQ(cursor.ShowCursor(true), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(cursor.ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// The renderer hides and shows the cursor through the window, the game
// through the cursor interface: both move the one counter the cursor shows by.
TEST(SdlCursor, TheWindowAndTheCursorInterfaceShareOneCounter) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    enum Step { kRendererHides, kRendererShows, kGameHides, kGameShows };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int shown;
    };
    const Case cases[] = {
        {"the renderer starts, then the game's menu shows the cursor", {kRendererHides, kGameShows}, SDL_ENABLE},
        {"the game hides it, then the renderer restarts", {kGameHides, kRendererHides, kRendererShows}, SDL_DISABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SdlWindowBackend window;
        ASSERT_TRUE(window.IsHeadless());
        SdlCursorBackend cursor(window);
        sys_SetCursorBackend(&cursor);
        cursor_GetCursor().Reset();
        // Mode 0 is the start; the game hides by leaving it and coming back.
        ASSERT_EQ(cursor_GetCursor().SetCursorMode(7, false), QV_OK);
        for (const Step step : c.steps) {
            switch (step) {
            case kRendererHides: window.ShowCursor(false); break;
            case kRendererShows: window.ShowCursor(true); break;
            case kGameHides: ASSERT_EQ(cursor_GetCursor().SetCursorMode(0, false), QV_OK); break;
            case kGameShows: ASSERT_EQ(cursor_GetCursor().SetCursorMode(1, false), QV_OK); break;
            }
        }
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.shown);
        const std::int32_t count = cursor.ShowCursor(true);
        EXPECT_EQ(window.ShowCursor(false), count - 1);
        sys_SetCursorBackend(nullptr);
        cursor_GetCursor().Reset();
    }
}

TEST(SdlCursor, WithoutADisplayACursorIsARecordThatSetsAndFrees) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlWindowBackend window;
    ASSERT_TRUE(window.IsHeadless());
    SdlCursorBackend cursor(window);
    const PlatformCursorHandle handle = cursor.CreateCursor(Image(8, 8, 1, 1));
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(cursor.SetCursor(handle));
    cursor.DestroyCursor(handle);
    EXPECT_FALSE(cursor.SetCursor(handle));
    // The hot spot must lie inside, and the pixels must fill the image.
    EXPECT_EQ(cursor.CreateCursor(Image(8, 8, 8, 0)), 0u);
    CursorImage short_ = Image(8, 8, 0, 0);
    short_.pixels.pop_back();
    EXPECT_EQ(cursor.CreateCursor(short_), 0u);
}

#ifdef QV_TEST_HAVE_X11

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

TEST(SdlCursor, OnADisplayImagesBecomeTheCurrentCursor) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    TempFolder folder;
    XSetErrorHandler(IgnoreXErrors);
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(xvfb, folder)) << ReadDiskText(folder.Disk("xvfb.err"));
    setenv("DISPLAY", display.Name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    {
        SdlWindowBackend window;
        ASSERT_FALSE(window.IsHeadless());
        SdlCursorBackend cursor(window);
        SDL_Cursor* const system = SDL_GetCursor();
        const PlatformCursorHandle handle = cursor.CreateCursor(Image(16, 16, 3, 5));
        ASSERT_NE(handle, 0u) << SDL_GetError();
        ASSERT_TRUE(cursor.SetCursor(handle));
        EXPECT_NE(SDL_GetCursor(), system);
        // Freeing the current cursor brings the system's back.
        cursor.DestroyCursor(handle);
        EXPECT_EQ(SDL_GetCursor(), system);
    }
}

#endif

}  // namespace
