/*
 * Decides how the main window answers each message: a table maps a message kind to a handler,
 * which either supplies the result or asks for the window system's default processing. The
 * handlers share the focusLost, appActive and closeRequested globals and reach the renderer and
 * the sound through the start-up hooks. Losing focus shuts the renderer down and pauses the sound,
 * and regaining it brings them back. A close command records itself first, because the
 * deactivation that may follow consults that flag.
 */
#include "core/startup/window_proc.h"

#include "core/startup/client_globals.h"
#include "core/errors/error_text.h"
#include "core/startup/main_window.h"
#include "core/os/os_system.h"
#include "core/startup/startup_hooks.h"
#include "qv_client_shell.h"
#include "qv_cursor.h"

namespace {

QV_HOLDER(IClientShell, g_pClientShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IQVCursor, g_pCursor, kCursorName, kCursorVersion);

constexpr const char* kRegainedFocusText = "Regained focus.. initializing renderer.\n";
constexpr const char* kLosingFocusText = "Losing focus.. shutting down renderer.\n";
constexpr std::uint32_t kRestoreVideoTextUnits = 256;
// Keeps the low 15 bits of a key message's second value: 0x40010003 gives a count of 3.
constexpr std::uintptr_t kRepeatCountMask = 0x7FFF;

// What a handler decided. The result counts only when defaultProcessing is false; otherwise
// MainWndProc returns what the default processing gives.
struct RuleResult {
    bool defaultProcessing;
    std::intptr_t result;
};

RuleResult Handled(std::intptr_t result) { return {false, result}; }
RuleResult DefaultProcessing() { return {true, 0}; }

void TellClientShell(std::uint32_t event) {
    if (g_pClientShell) g_pClientShell->OnEvent(event, 0);
}

void Activate() {
    ClientGlobals& globals = g_ClientGlobals;
    const StartupHooks& hooks = sys_GetStartupHooks();
    // An activation without an earlier loss, such as the first one, skips the restart and only
    // updates the flags and the cursor.
    if (globals.focusLost) {
        TellClientShell(CLIENTSHELL_EVENT_FOCUS_BACK);
        // A renderer the game shut down itself stays down when the focus returns; the sound below
        // resumes regardless.
        if (!globals.rendererShutDownByGame) {
            os_DebugOutput(kRegainedFocusText);
            if (hooks.restartRender() != QV_OK) {
                char16_t text[kRestoreVideoTextUnits];
                sys_GetErrorText(text, kRestoreVideoTextUnits, QV_UNABLETORESTOREVIDEO);
                sys_Quit(text);
            }
        }
        if (hooks.isSoundInitialised()) hooks.resumeSounds();
    }
    globals.focusLost = 0;
    globals.appActive = 1;
    if (g_pCursor) g_pCursor->RefreshCursor();
}

void Deactivate() {
    ClientGlobals& globals = g_ClientGlobals;
    const StartupHooks& hooks = sys_GetStartupHooks();
    // Only the transition acts: a repeated deactivation does nothing.
    if (globals.focusLost) return;
    // Set before the calls below, so a deactivation that arrives while they run returns at the
    // check above.
    globals.focusLost = 1;
    globals.appActive = 0;
    // The client shell hears of the loss before the renderer is shut down here.
    TellClientShell(CLIENTSHELL_EVENT_FOCUS_LOST);
    os_DebugOutput(kLosingFocusText);
    hooks.termRender();
    // After Close every sound was stopped already.
    if (!globals.closeRequested && hooks.isSoundInitialised()) hooks.pauseSounds();
}

RuleResult OnDestroy(const WindowMessage&) {
    sys_Quit(nullptr);
    return Handled(0);
}

RuleResult OnPaint(const WindowMessage&) { return Handled(0); }

RuleResult OnEraseBackground(const WindowMessage&) {
    // The renderer owns every pixel while it is up.
    if (sys_GetStartupHooks().isRendererInitialised()) return Handled(0);
    return DefaultProcessing();
}

RuleResult OnActivateApp(const WindowMessage& message) {
    // A nonzero first value means the application is being activated, zero that it is being
    // deactivated.
    if (message.first != 0) {
        Activate();
    } else {
        Deactivate();
    }
    return Handled(0);
}

RuleResult OnKeyDown(const WindowMessage& message) {
    // The 101st key of a frame is dropped.
    sys_QueueKeyDown(static_cast<std::uint32_t>(message.first),
                     static_cast<std::uint32_t>(static_cast<std::uintptr_t>(message.second) & kRepeatCountMask));
    return Handled(0);
}

// Swallows character messages; the key queues are fed by the key-down and key-up handlers alone.
RuleResult OnChar(const WindowMessage&) { return Handled(0); }

RuleResult OnKeyUp(const WindowMessage& message) {
    sys_QueueKeyUp(static_cast<std::uint32_t>(message.first));
    return Handled(0);
}

RuleResult OnSysCommand(const WindowMessage& message) {
    switch (static_cast<SysCommandId>(message.first)) {
    case SysCommandId::KeyMenu:
        // Answering here keeps the command from the default processing, so the keyboard does not
        // open the window menu.
        return Handled(1);
    case SysCommandId::ScreenSave:
    case SysCommandId::MonitorPower: {
        IPlatformWindow* backend = sys_GetWindowBackend();
        // The screen saver and monitor power-off are held back while the window is in view and
        // allowed once it is minimized. Without a backend they are held back too.
        if (backend && backend->IsMinimized(message.window)) return DefaultProcessing();
        return Handled(1);
    }
    case SysCommandId::Close: {
        // Must precede the default processing: a deactivation caused by the window's destruction
        // then sees the flag and does not pause sounds that were already stopped.
        g_ClientGlobals.closeRequested = 1;
        const StartupHooks& hooks = sys_GetStartupHooks();
        if (hooks.isSoundInitialised()) hooks.stopAllSounds(false);
        // The default processing closes and destroys the window.
        return DefaultProcessing();
    }
    }
    return DefaultProcessing();
}

struct MessageRule {
    WindowMessageKind kind;
    RuleResult (*handle)(const WindowMessage& message);
};

constexpr MessageRule kMessageRules[] = {
    {WindowMessageKind::Destroy, OnDestroy},
    {WindowMessageKind::Paint, OnPaint},
    {WindowMessageKind::EraseBackground, OnEraseBackground},
    {WindowMessageKind::ActivateApp, OnActivateApp},
    {WindowMessageKind::KeyDown, OnKeyDown},
    {WindowMessageKind::Char, OnChar},
    {WindowMessageKind::KeyUp, OnKeyUp},
    {WindowMessageKind::SysCommand, OnSysCommand},
};

}  // namespace

std::intptr_t MainWndProc(const WindowMessage& message) {
    if (!g_ClientGlobals.running || !sys_GetClientMgr()) return sys_DefWindowProc(message);
    // The first rule with a matching kind ends the search, so a second entry for the same kind
    // would never run. Kinds not in the table fall through to the default processing.
    for (const MessageRule& rule : kMessageRules) {
        if (rule.kind != message.kind) continue;
        const RuleResult outcome = rule.handle(message);
        return outcome.defaultProcessing ? sys_DefWindowProc(message) : outcome.result;
    }
    return sys_DefWindowProc(message);
}
