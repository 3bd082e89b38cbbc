/*
 * Keeps the one process-wide record and the small functions through which the client reads and
 * changes it. Key presses and releases collect in two fixed arrays: entries are queued, read by
 * index up to the count, then dropped by resetting the count. Flushing, translating and key-state
 * queries use none of that and go to the window backend. Quitting stores a text and may post a
 * quit message, which sys_PumpMessages later hands to the main loop.
 */
#include "core/startup/client_globals.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/startup/main_window.h"
#include "core/base/wide_text.h"

ClientGlobals g_ClientGlobals = {};

namespace {

constexpr std::uint32_t kMaxFlushedKeyMessages = 500;

}  // namespace

void sys_ClearClientGlobals() {
    std::memset(&g_ClientGlobals, 0, sizeof(g_ClientGlobals));
    // The error hook's switch lives outside the record, so the memset does not reach it.
    g_BreakOnError = 0;
}

void sys_SetBreakOnError(bool on) {
    g_ClientGlobals.breakOnError = on ? 1 : 0;
    g_BreakOnError = g_ClientGlobals.breakOnError;
}

EngineInstance sys_GetInstance() { return g_ClientGlobals.instance; }

PlatformWindowHandle sys_GetMainWindow() { return g_ClientGlobals.mainWindow; }

bool sys_IsAppActive() { return g_ClientGlobals.appActive != 0; }

bool sys_IsInputEnabled() { return g_ClientGlobals.inputEnabled != 0; }

const char* sys_GetSoundDriver() { return g_ClientGlobals.soundDriver; }

void sys_SetRendererShutDownByGame(bool shutDown) { g_ClientGlobals.rendererShutDownByGame = shutDown ? 1 : 0; }

std::uint32_t sys_GetKeyDownCount() { return g_ClientGlobals.keyDownCount; }

std::uint32_t sys_GetKeyUpCount() { return g_ClientGlobals.keyUpCount; }

std::uint32_t sys_GetKeyDown(std::uint32_t index) {
    // Clearing resets only the count and leaves old codes in the array; this test keeps them from
    // being read.
    return index < g_ClientGlobals.keyDownCount ? g_ClientGlobals.keyDownCodes[index] : 0;
}

std::uint32_t sys_GetKeyDownRepeat(std::uint32_t index) {
    return index < g_ClientGlobals.keyDownCount ? g_ClientGlobals.keyDownRepeats[index] : 0;
}

std::uint32_t sys_GetKeyUp(std::uint32_t index) {
    return index < g_ClientGlobals.keyUpCount ? g_ClientGlobals.keyUpCodes[index] : 0;
}

void sys_ClearKeyDowns() { g_ClientGlobals.keyDownCount = 0; }

void sys_ClearKeyUps() { g_ClientGlobals.keyUpCount = 0; }

bool sys_QueueKeyDown(std::uint32_t key, std::uint32_t repeat) {
    ClientGlobals& globals = g_ClientGlobals;
    // A count of 99 still passes and fills index 99, the last slot; at 100 a write would land past
    // the arrays.
    if (globals.keyDownCount >= kKeyQueueSize) return false;
    globals.keyDownCodes[globals.keyDownCount] = key;
    // Same index as the code, so the one count covers both arrays.
    globals.keyDownRepeats[globals.keyDownCount] = repeat;
    ++globals.keyDownCount;
    return true;
}

bool sys_QueueKeyUp(std::uint32_t key) {
    ClientGlobals& globals = g_ClientGlobals;
    if (globals.keyUpCount >= kKeyQueueSize) return false;
    globals.keyUpCodes[globals.keyUpCount++] = key;
    return true;
}

void sys_FlushKeyMessages() {
    if (IPlatformWindow* backend = sys_GetWindowBackend()) backend->FlushKeyMessages(kMaxFlushedKeyMessages);
}

char16_t sys_TranslateKey(std::uint32_t key) {
    IPlatformWindow* backend = sys_GetWindowBackend();
    return backend ? backend->TranslateKey(key) : 0;
}

bool sys_IsKeyDown(std::uint32_t key) {
    IPlatformWindow* backend = sys_GetWindowBackend();
    return backend && backend->IsKeyDown(key);
}

void sys_SetConsoleUp(bool up) { g_ClientGlobals.consoleUp = up ? 1 : 0; }

void sys_SetConsoleEnable(bool enable) {
    g_ClientGlobals.consoleEnabled = enable ? 1 : 0;
    // Otherwise enabling the console again would bring it straight back up.
    if (!enable) g_ClientGlobals.consoleUp = 0;
}

bool sys_IsConsoleEnabled() { return g_ClientGlobals.consoleEnabled != 0; }

// sys_SetConsoleUp does not look at the enabled flag, so both are tested here.
bool sys_IsConsoleUp() { return g_ClientGlobals.consoleEnabled != 0 && g_ClientGlobals.consoleUp != 0; }

void sys_Quit(const char16_t* text) {
    ClientGlobals& globals = g_ClientGlobals;
    if (text && *text) {
        WideStrcpy(globals.errorText, text, kErrorTextUnits);
    } else {
        std::memset(globals.errorText, 0, sizeof(globals.errorText));
    }
    // When not running, the text is still kept: Shutdown shows it, and EngineConfigInit leaves out
    // its unknown-error box.
    if (globals.running) sys_PostQuitMessage(0);
}

void sys_MessageBox(const char16_t* text, const char* caption) {
    sys_ShowMessageBox(g_ClientGlobals.mainWindow, text, caption);
}
