// The SDL system cursor: the show counter switches SDL's cursor only when it
// crosses 0, and cursor images become SDL cursors on a (virtual) X display;
// without a display they are records the interface can still set and free.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL2/SDL.h>

#include <string>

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
