// The executable's choice of device backend. QV_GFX_BACKEND=recording takes
// the recording backend (no pixels, no system library: headless game runs in
// CI); otherwise GL, in the main window when it was made for GL and headless
// over EGL without one.
#pragma once

#include "platform/gfx/gfx_device.h"

namespace gfx {

enum class Backend { Recording, GLWindow, GLHeadless };

inline constexpr const char* kBackendVariable = "QV_GFX_BACKEND";

// setting: the variable's value (null when unset); glWindow: the window can
// take a GL context. An unknown setting is refused and GL is used.
Backend ChooseBackend(const char* setting, bool glWindow, bool* refused);
// A shell of the chosen backend for the SDL window (null for none); null
// when the backend cannot start.
IShell* CreateEngineShell(void* sdlWindow);

}  // namespace gfx
