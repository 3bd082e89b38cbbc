// Which backends serve the input devices and the system cursor (the SDL ones
// in the executable, fakes in tests). Set once before EngineMain by the
// composition root; null until set. The caller keeps them alive while the
// engine runs.
#pragma once

#include "platform/window/platform_cursor.h"
#include "platform/window/platform_input.h"

void sys_SetInputBackend(IPlatformInput* backend);
IPlatformInput* sys_GetInputBackend();

void sys_SetCursorBackend(IPlatformCursor* backend);
IPlatformCursor* sys_GetCursorBackend();
