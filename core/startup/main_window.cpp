/*
 * Holds the window backend and a single pending quit, and feeds window messages to MainWndProc. On
 * each call the pump handles a close signal, then raise requests, then messages until none is left
 * or a quit is pending. Message boxes go to the backend, or to stderr when there is none.
 */
#include "core/startup/main_window.h"

#include <cstdio>
#include <string>

#include "core/startup/client_globals.h"
#include "core/os/os_system.h"
#include "core/os/single_instance.h"
#include "core/os/close_signals.h"
#include "core/base/wide_text.h"
#include "core/startup/window_proc.h"

namespace {

constexpr const char* kRaiseText = "Another instance started.. raising the main window.\n";

IPlatformWindow* g_backend = nullptr;
bool g_quitPosted = false;
std::int32_t g_quitCode = 0;

// Gives a signal the same form as the system Close command, so both take one path through
// MainWndProc.
WindowMessage CloseMessage(PlatformWindowHandle window) {
    WindowMessage message;
    message.window = window;
    message.kind = WindowMessageKind::SysCommand;
    message.first = static_cast<std::uintptr_t>(SysCommandId::Close);
    return message;
}

}  // namespace

void sys_SetWindowBackend(IPlatformWindow* backend) { g_backend = backend; }

IPlatformWindow* sys_GetWindowBackend() { return g_backend; }

void sys_PostQuitMessage(std::int32_t exitCode) {
    // There is one slot, not a queue: a second post before the pump runs replaces the exit code.
    g_quitPosted = true;
    g_quitCode = exitCode;
}

void sys_ResetQuitMessage() {
    g_quitPosted = false;
    g_quitCode = 0;
}

bool sys_PumpMessages(std::int32_t* exitCode) {
    const PlatformWindowHandle window = g_ClientGlobals.mainWindow;
    if (sys_TakeCloseSignal()) {
        // Without a window there is nothing to close: quit straight away,
        // keeping any pending error text.
        if (window && g_backend && g_backend->IsWindow(window)) {
            MainWndProc(CloseMessage(window));
        } else {
            sys_PostQuitMessage(0);
        }
    }
    // The requests are taken first in this test, so they do not pile up while there is no window.
    if (sys_GetSingleInstance().TakeRaiseRequests() > 0 && window && g_backend) {
        os_DebugOutput(kRaiseText);
        g_backend->RestoreAndRaise(window);
    }
    for (;;) {
        // Tested before every peek, so a quit posted by the close signal or by MainWndProc returns
        // before another message is handled.
        if (g_quitPosted) {
            // Cleared so that one post ends only one loop.
            g_quitPosted = false;
            if (exitCode) *exitCode = g_quitCode;
            return true;
        }
        WindowMessage message;
        if (!g_backend || !g_backend->PeekMessage(&message)) return false;
        MainWndProc(message);
    }
}

std::intptr_t sys_DefWindowProc(const WindowMessage& message) {
    return g_backend ? g_backend->DefaultProcess(message) : 0;
}

void sys_ShowMessageBoxUtf8(PlatformWindowHandle owner, const char* text, const char* caption) {
    if (g_backend) {
        g_backend->MessageBox(owner, text ? text : "", caption ? caption : "");
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

void sys_ShowMessageBox(PlatformWindowHandle owner, const char16_t* text, const char* caption) {
    // A string view must not be built from a null pointer, so null becomes an empty view.
    const std::string narrow = WideToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    sys_ShowMessageBoxUtf8(owner, narrow.c_str(), caption);
}
