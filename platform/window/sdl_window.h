// The window system over SDL2. Video starts at the first call that needs it,
// so a process that only checks for another instance never opens a display.
//
// Headless: with SDL_VIDEODRIVER set to "dummy" or "offscreen", or with no
// DISPLAY and no WAYLAND_DISPLAY, the window lives on SDL's dummy driver,
// message boxes go to standard error and nothing ever waits for a click. When
// a display is named but cannot be opened the backend says so on standard
// error and runs headless as well.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/window/platform_window.h"

struct SDL_Window;
union SDL_Event;

// Whether the environment asks for a headless run (see above).
bool plat_WantsHeadlessVideo();

// Sees every event the window backend takes from SDL, after the backend has
// turned it into its message (the input devices are fed this way, so the
// one event pump serves both).
class ISdlEventSink {
public:
    virtual void OnSdlEvent(const SDL_Event& event) = 0;

protected:
    ~ISdlEventSink() = default;
};

class SdlWindowBackend final : public IPlatformWindow {
public:
    SdlWindowBackend() = default;
    ~SdlWindowBackend() override;
    SdlWindowBackend(const SdlWindowBackend&) = delete;
    SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

    // True once video runs on the dummy driver (starts video when needed).
    bool IsHeadless();

    PlatformRect GetDesktopRect() override;
    PlatformWindowHandle CreateMainWindow(const WindowCreateInfo& info) override;
    void SetWindowIcons(PlatformWindowHandle window) override;
    void ShowWindow(PlatformWindowHandle window) override;
    void DestroyWindow(PlatformWindowHandle window) override;
    bool IsWindow(PlatformWindowHandle window) override;
    bool IsMinimized(PlatformWindowHandle window) override;
    void RestoreAndRaise(PlatformWindowHandle window) override;
    void MinimizeWindow(PlatformWindowHandle window) override;
    void HideWindow(PlatformWindowHandle window) override;
    bool PeekMessage(WindowMessage* message) override;
    std::intptr_t DefaultProcess(const WindowMessage& message) override;
    void FlushKeyMessages(std::uint32_t max) override;
    void MessageBox(PlatformWindowHandle owner, const char* text, const char* caption) override;
    void SetCursorPos(std::int32_t x, std::int32_t y) override;
    bool IsKeyDown(std::uint32_t key) override;
    char16_t TranslateKey(std::uint32_t key) override;
    void* GetNativeWindow(PlatformWindowHandle window) override;
    PlatformRect GetFrameBorders(PlatformWindowHandle window) override;
    void SetWindowFrame(PlatformWindowHandle window, const PlatformRect& frame) override;
    void SetAlwaysOnTop(PlatformWindowHandle window, bool onTop) override;
    std::int32_t ShowCursor(bool show) override;

    // Null for none; the sink must outlive its use.
    void SetEventSink(ISdlEventSink* sink) { eventSink_ = sink; }
    // True while the window is open and has the input focus.
    bool HasInputFocus(PlatformWindowHandle window) const { return IsOurs(window) && open_ && focused_; }

private:
    bool EnsureVideo();
    bool IsOurs(PlatformWindowHandle window) const { return window != 0 && window == handle_ && sdlWindow_; }
    // The message an SDL event becomes; false for events the engine has no use for.
    bool Translate(const SDL_Event& event, WindowMessage* message);
    bool TranslateText(const char* utf8, WindowMessage* message);
    WindowMessage Make(WindowMessageKind kind, std::uintptr_t first = 0, std::intptr_t second = 0) const;

    bool videoTried_ = false;
    bool videoReady_ = false;
    bool glLoaded_ = false;
    bool headless_ = false;
    SDL_Window* sdlWindow_ = nullptr;
    PlatformWindowHandle handle_ = 0;
    PlatformWindowHandle nextHandle_ = 1;
    std::uint32_t sdlWindowId_ = 0;
    bool open_ = false;  // not yet closed through its close command
    bool focused_ = false;
    bool minimized_ = false;
    std::deque<WindowMessage> pending_;
    ISdlEventSink* eventSink_ = nullptr;
    // The character each key code gave at its last press, from the text the
    // system produced right after it.
    std::uint32_t textKey_ = 0;
    char16_t keyChars_[256] = {};
    std::int32_t cursorCount_ = 0;
};
