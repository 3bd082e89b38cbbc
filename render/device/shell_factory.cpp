/*
 * Keeps one process-wide factory pointer and makes display systems through it.
 */
#include "render/device/shell_factory.h"

namespace {

GfxShellFactory g_factory = nullptr;

}  // namespace

void r_SetGfxShellFactory(GfxShellFactory factory) { g_factory = factory; }

gfx::IShell* r_CreateGfxShell(PlatformWindowHandle window) { return g_factory ? g_factory(window) : nullptr; }
