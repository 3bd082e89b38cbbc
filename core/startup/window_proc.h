// MainWndProc: the main window's rules, one handler per message kind. While
// the engine is not running (or has no client manager) every message gets
// the window system's default processing.
#pragma once

#include <cstdint>

#include "platform/window/platform_window.h"

std::intptr_t MainWndProc(const WindowMessage& message);
