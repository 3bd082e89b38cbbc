// Where the renderer's display systems come from: the executable installs a
// factory that picks the backend, tests install one that serves a scripted
// shell. A second shell may live beside the renderer's (the machine query
// of the performance statistics makes one of its own).
#pragma once

#include "platform/gfx/gfx_device.h"
#include "platform/window/platform_window.h"

// The window the renderer will draw into; 0 for none.
using GfxShellFactory = gfx::IShell* (*)(PlatformWindowHandle window);

// Null puts the default back: no display system at all.
void r_SetGfxShellFactory(GfxShellFactory factory);
// A new shell with a reference for the caller; null when none could be made.
gfx::IShell* r_CreateGfxShell(PlatformWindowHandle window);
