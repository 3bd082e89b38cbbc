// The window system as the engine's start-up code sees it: one main window,
// a queue of window messages in the shape the engine's window procedure
// handles, message boxes, the cursor and the keyboard state.
//
// Two backends implement it: SDL2 (a real window, or headless without a
// display) and a scripted fake for tests. The engine's rules for each message
// live in its window procedure; a backend only produces the messages and does
// the "default processing" the procedure asks for.
#pragma once

#include <cstdint>

// Opaque; 0 is no window. A destroyed window's handle stays invalid for good.
using PlatformWindowHandle = std::uintptr_t;

enum class WindowMessageKind : std::uint32_t {
    Destroy,          // the window is going away
    Paint,            // part of the window must be drawn again
    EraseBackground,  // before painting
    ActivateApp,      // first parameter non-zero: activating, zero: deactivating
    KeyDown,          // first parameter: key code; second: repeat count in the low 15 bits
    Char,             // first parameter: a UTF-16 unit typed
    KeyUp,            // first parameter: key code
    SysKeyDown,       // a key with the menu modifier held, or the menu keys themselves
    SysKeyUp,
    SysCommand,       // first parameter: a SysCommandId
    Other,            // anything the engine has no rule for
};

enum class SysCommandId : std::uint32_t {
    KeyMenu,       // the menu key (Alt or F10) was released
    ScreenSave,    // the screen saver wants to start
    MonitorPower,  // the monitor wants to power down
    Close,         // the system menu's Close, or the window's close button
};

struct WindowMessage {
    PlatformWindowHandle window = 0;
    WindowMessageKind kind = WindowMessageKind::Other;
    std::uintptr_t first = 0;
    std::intptr_t second = 0;
};

struct PlatformRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
};

struct WindowCreateInfo {
    const char* className = "";  // UTF-8
    const char* title = "";      // UTF-8
    std::int32_t x = 0;          // desktop position of the client area
    std::int32_t y = 0;
    std::int32_t width = 0;      // client area
    std::int32_t height = 0;
};

class IPlatformWindow {
public:
    virtual ~IPlatformWindow() = default;

    // The primary display's rectangle in desktop coordinates.
    virtual PlatformRect GetDesktopRect() = 0;
    // Creates the main window hidden; 0 when it cannot be made.
    virtual PlatformWindowHandle CreateMainWindow(const WindowCreateInfo& info) = 0;
    // The product icon, in the small and the large size.
    virtual void SetWindowIcons(PlatformWindowHandle window) = 0;
    virtual void ShowWindow(PlatformWindowHandle window) = 0;
    // Nothing for a window that is already gone.
    virtual void DestroyWindow(PlatformWindowHandle window) = 0;
    virtual bool IsWindow(PlatformWindowHandle window) = 0;
    virtual bool IsMinimized(PlatformWindowHandle window) = 0;
    // Restores a minimised window and brings it to the front.
    virtual void RestoreAndRaise(PlatformWindowHandle window) = 0;
    // The game's request to put the window away while its renderer is down.
    virtual void MinimizeWindow(PlatformWindowHandle window) = 0;
    virtual void HideWindow(PlatformWindowHandle window) = 0;

    // Removes the next pending message; false when none is pending. Never blocks.
    virtual bool PeekMessage(WindowMessage* message) = 0;
    // The system's own handling of a message the engine does not handle
    // itself; may queue further messages (closing the window deactivates and
    // destroys it). Returns the message's result.
    virtual std::intptr_t DefaultProcess(const WindowMessage& message) = 0;
    // Removes pending key-down messages, then pending key-up messages (each
    // at most max), with the characters they produced.
    virtual void FlushKeyMessages(std::uint32_t max) = 0;

    // A message box with an OK button; owner 0 or a window that is gone
    // means none. Text and caption are UTF-8. Without a display the text goes
    // to standard error and nothing waits.
    virtual void MessageBox(PlatformWindowHandle owner, const char* text, const char* caption) = 0;
    // Puts the cursor at a desktop position.
    virtual void SetCursorPos(std::int32_t x, std::int32_t y) = 0;
    // The current state of an engine key code (mouse buttons included).
    virtual bool IsKeyDown(std::uint32_t key) = 0;
    // The character the key gives under the current keyboard state, 0 for none.
    virtual char16_t TranslateKey(std::uint32_t key) = 0;
    // The backend's own window object (the SDL window) for the renderer; null
    // for a window that is gone or a backend without one.
    virtual void* GetNativeWindow(PlatformWindowHandle window) = 0;

    // The renderer's placement of the main window. The frame borders are the
    // thickness of the window system's frame on each side of the client
    // area (all 0 when it draws none or does not say); SetWindowFrame moves
    // and sizes the window so that its outer frame covers the rectangle.
    virtual PlatformRect GetFrameBorders(PlatformWindowHandle window) = 0;
    virtual void SetWindowFrame(PlatformWindowHandle window, const PlatformRect& frame) = 0;
    virtual void SetAlwaysOnTop(PlatformWindowHandle window, bool onTop) = 0;
    // The cursor's show count: showing adds one, hiding takes one away, and
    // the cursor is visible while the count is 0 or more. Returns the new count.
    virtual std::int32_t ShowCursor(bool show) = 0;
};
