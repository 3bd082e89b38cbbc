// The engine's side of the window system: which backend serves the main
// window, the quit message, the message pump and message boxes.
#pragma once

#include <cstdint>

#include "platform/window/platform_window.h"

// The backend (the SDL one in the executable, a fake in tests); null until
// set. The caller keeps it alive while the engine runs.
void sys_SetWindowBackend(IPlatformWindow* backend);
IPlatformWindow* sys_GetWindowBackend();

// The quit message: the next pump returns it with this exit code.
void sys_PostQuitMessage(std::int32_t exitCode);
// Forgets a posted quit message (a new EngineMain).
void sys_ResetQuitMessage();

// Removes and dispatches every pending message of the main window through
// the window procedure. Before them it turns a close signal into the
// window's Close and serves the raise requests of later instances. True
// when the quit message came, with its exit code.
bool sys_PumpMessages(std::int32_t* exitCode);

// The window system's own handling of a message.
std::intptr_t sys_DefWindowProc(const WindowMessage& message);

// A message box with an OK button under the owner (0: none). Wide text,
// UTF-8 caption. Without a backend the text goes to standard error.
void sys_ShowMessageBox(PlatformWindowHandle owner, const char16_t* text, const char* caption);
void sys_ShowMessageBoxUtf8(PlatformWindowHandle owner, const char* text, const char* caption);
