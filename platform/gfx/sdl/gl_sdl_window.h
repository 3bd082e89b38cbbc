// The GL backend drawing into an SDL window: the devices render into their
// own back buffer as headless, and Present blits it upright to the window.
#pragma once

#include "platform/gfx/gfx_device.h"

namespace gfx::gl {

// sdlWindow: an SDL_Window made with SDL_WINDOW_OPENGL. Null when no GL 4.5
// core context can be made for it.
IShell* CreateWindowShell(void* sdlWindow);

}  // namespace gfx::gl
