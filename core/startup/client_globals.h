// ClientGlobals: the one record of process-wide state behind the sys_
// accessors (window, focus and console flags, key queues, pending error text,
// sound-driver name). Cleared at the start of EngineMain; main thread only.
#pragma once

#include <cstdint>

#include "platform/window/platform_window.h"

inline constexpr std::uint32_t kKeyQueueSize = 100;
inline constexpr std::uint32_t kErrorTextUnits = 500;
inline constexpr std::uint32_t kSoundDriverChars = 32;
inline constexpr const char* kProductTitle = "Drossvale";

// The executable's instance handle: its module handle here.
using EngineInstance = void*;

struct ClientGlobals {
    // 1 from the moment the window is shown until the main loop ends; the
    // window procedure handles messages only while it is 1, and sys_Quit
    // posts the quit message only while it is 1.
    std::uint32_t running;
    // (The out-of-memory target is the unwinding exit of core/sys_memory.h.)
    PlatformWindowHandle mainWindow;
    EngineInstance instance;
    const char* windowTitle;       // "windowtitle", else the product name; caption of the exit boxes
    std::uint32_t renderInitialising;
    std::uint32_t breakOnError;    // "breakonerror"; see sys_SetBreakOnError
    std::uint32_t appActive;
    std::uint32_t focusLost;
    std::uint32_t closeRequested;  // the system Close was chosen; never cleared
    std::uint32_t rendererShutDownByGame;
    std::uint32_t keyDownCodes[kKeyQueueSize];
    std::uint32_t keyUpCodes[kKeyQueueSize];
    std::uint32_t keyDownRepeats[kKeyQueueSize];
    std::uint16_t keyDownCount;
    std::uint16_t keyUpCount;
    std::uint32_t consoleUp;
    std::uint32_t inputEnabled;
    char16_t errorText[kErrorTextUnits];
    char soundDriver[kSoundDriverChars];
    std::uint8_t consoleEnabled;
};

extern ClientGlobals g_ClientGlobals;

// Zeroes the record (break-on-error included).
void sys_ClearClientGlobals();
// Stores the flag in the record and in the error hook's switch.
void sys_SetBreakOnError(bool on);

EngineInstance sys_GetInstance();
// Null before the window exists and after shutdown.
PlatformWindowHandle sys_GetMainWindow();
bool sys_IsAppActive();
bool sys_IsInputEnabled();
// The name after "+sounddll"; empty for the default driver.
const char* sys_GetSoundDriver();
// Set by the client interface when the game shuts the renderer down, cleared
// when it sets a render mode again; regaining focus then restarts nothing.
void sys_SetRendererShutDownByGame(bool shutDown);

std::uint32_t sys_GetKeyDownCount();
std::uint32_t sys_GetKeyUpCount();
// Entry i of a queue; 0 for an index at or beyond the count.
std::uint32_t sys_GetKeyDown(std::uint32_t index);
std::uint32_t sys_GetKeyDownRepeat(std::uint32_t index);
std::uint32_t sys_GetKeyUp(std::uint32_t index);
void sys_ClearKeyDowns();
void sys_ClearKeyUps();
// False (and nothing queued) once the queue holds 100 entries.
bool sys_QueueKeyDown(std::uint32_t key, std::uint32_t repeat);
bool sys_QueueKeyUp(std::uint32_t key);
// Removes the main window's pending key-down messages (at most 500), then
// its pending key-up messages (at most 500).
void sys_FlushKeyMessages();
// The character the key gives under the current keyboard state; 0 for none.
char16_t sys_TranslateKey(std::uint32_t key);
bool sys_IsKeyDown(std::uint32_t key);

void sys_SetConsoleUp(bool up);
// A false flag also clears console up.
void sys_SetConsoleEnable(bool enable);
bool sys_IsConsoleEnabled();
// Console up while the console is enabled.
bool sys_IsConsoleUp();

// Keeps a pending error text (at most 499 units, always terminated; null or
// empty clears it) for the message box shown at shutdown and, while running,
// posts the quit message with exit code 0.
void sys_Quit(const char16_t* text);
// A message box with an OK button, owned by the main window (no owner once
// the handle was cleared at shutdown).
void sys_MessageBox(const char16_t* text, const char* caption);
