// A scripted window system for tests: the test posts the messages the
// window would receive, sets the keyboard state, and reads back what the
// engine did (windows, message boxes, cursor moves, default processing).
// It behaves like the real one where the engine relies on it: showing the
// window activates the application, and the default processing of Close
// deactivates and then destroys the window.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/window/platform_window.h"

class FakeWindowBackend final : public IPlatformWindow {
public:
    struct CreatedWindow {
        PlatformWindowHandle handle = 0;
        std::string className;
        std::string title;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        bool iconsSet = false;
        bool shown = false;
        bool open = true;       // not closed or destroyed
        bool destroyed = false; // DestroyWindow was called
        PlatformRect frame;     // the last SetWindowFrame
        bool onTop = false;
    };
    struct ShownMessageBox {
        PlatformWindowHandle owner = 0;
        bool ownerWasWindow = false;
        std::string text;
        std::string caption;
    };

    FakeWindowBackend() = default;

    // Script.
    void SetDesktopRect(const PlatformRect& rect) { desktop_ = rect; }
    // Appends a message for the current main window (or the given one).
    void Post(WindowMessageKind kind, std::uintptr_t first = 0, std::intptr_t second = 0);
    void PostTo(PlatformWindowHandle window, WindowMessageKind kind, std::uintptr_t first = 0,
                std::intptr_t second = 0);
    void PostSysCommand(SysCommandId command) {
        Post(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(command));
    }
    void SetMinimized(bool minimized) { minimized_ = minimized; }
    void SetFrameBorders(const PlatformRect& borders) { borders_ = borders; }
    void SetKeyDown(std::uint32_t key, bool down);
    void SetKeyChar(std::uint32_t key, char16_t character) { keyChars_[key] = character; }
    // Showing the window queues an activation, as a real window system does.
    void SetActivateOnShow(bool activate) { activateOnShow_ = activate; }
    // Called on every PeekMessage before the queue is read.
    void SetOnPeek(std::function<void(FakeWindowBackend&)> onPeek) { onPeek_ = std::move(onPeek); }
    // Called with the log entry of DestroyWindow or MessageBox before it does
    // anything; it may throw, as a failed allocation inside the call would.
    void SetBeforeCall(std::function<void(const std::string&)> beforeCall) { beforeCall_ = std::move(beforeCall); }
    // Every call that changes something is also appended here ("create",
    // "show", "icons", "destroy", "messagebox <caption>: <text>", ...).
    void SetLog(std::vector<std::string>* log) { log_ = log; }

    // What happened.
    const std::vector<CreatedWindow>& Windows() const { return windows_; }
    const CreatedWindow* MainWindow() const { return windows_.empty() ? nullptr : &windows_.back(); }
    const std::vector<ShownMessageBox>& MessageBoxes() const { return boxes_; }
    const std::vector<WindowMessage>& DefaultProcessed() const { return defaults_; }
    const std::vector<std::pair<std::int32_t, std::int32_t>>& CursorMoves() const { return cursorMoves_; }
    std::size_t PendingCount() const { return queue_.size(); }
    int RaiseCount() const { return raises_; }
    int FlushCount() const { return flushes_; }
    bool ScreenSaverAllowed() const { return screenSaverAllowed_; }
    std::int32_t CursorShowCount() const { return cursorCount_; }

    PlatformRect GetDesktopRect() override { return desktop_; }
    PlatformWindowHandle CreateMainWindow(const WindowCreateInfo& info) override;
    void SetWindowIcons(PlatformWindowHandle window) override;
    void ShowWindow(PlatformWindowHandle window) override;
    void DestroyWindow(PlatformWindowHandle window) override;
    bool IsWindow(PlatformWindowHandle window) override;
    bool IsMinimized(PlatformWindowHandle window) override { return IsWindow(window) && minimized_; }
    void RestoreAndRaise(PlatformWindowHandle window) override;
    void MinimizeWindow(PlatformWindowHandle window) override;
    void HideWindow(PlatformWindowHandle window) override;
    bool PeekMessage(WindowMessage* message) override;
    std::intptr_t DefaultProcess(const WindowMessage& message) override;
    void FlushKeyMessages(std::uint32_t max) override;
    void MessageBox(PlatformWindowHandle owner, const char* text, const char* caption) override;
    void SetCursorPos(std::int32_t x, std::int32_t y) override;
    bool IsKeyDown(std::uint32_t key) override { return keysDown_.count(key) != 0; }
    char16_t TranslateKey(std::uint32_t key) override;
    void* GetNativeWindow(PlatformWindowHandle) override { return nullptr; }
    PlatformRect GetFrameBorders(PlatformWindowHandle) override { return borders_; }
    void SetWindowFrame(PlatformWindowHandle window, const PlatformRect& frame) override;
    void SetAlwaysOnTop(PlatformWindowHandle window, bool onTop) override;
    std::int32_t ShowCursor(bool show) override;

private:
    CreatedWindow* Find(PlatformWindowHandle window);
    void Log(const std::string& entry) {
        if (log_) log_->push_back(entry);
    }
    WindowMessage Make(WindowMessageKind kind, std::uintptr_t first = 0, std::intptr_t second = 0) const;

    PlatformRect desktop_{0, 0, 1024, 768};
    PlatformRect borders_;
    std::int32_t cursorCount_ = 0;
    std::vector<CreatedWindow> windows_;
    PlatformWindowHandle nextHandle_ = 1;
    std::deque<WindowMessage> queue_;
    std::vector<WindowMessage> defaults_;
    std::vector<ShownMessageBox> boxes_;
    std::vector<std::pair<std::int32_t, std::int32_t>> cursorMoves_;
    std::set<std::uint32_t> keysDown_;
    std::map<std::uint32_t, char16_t> keyChars_;
    std::function<void(FakeWindowBackend&)> onPeek_;
    std::function<void(const std::string&)> beforeCall_;
    std::vector<std::string>* log_ = nullptr;
    bool minimized_ = false;
    bool focused_ = false;
    bool activateOnShow_ = true;
    bool screenSaverAllowed_ = false;
    int raises_ = 0;
    int flushes_ = 0;
};
