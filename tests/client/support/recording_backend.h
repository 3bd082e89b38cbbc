// The device backend the executable takes under QV_GFX_BACKEND=recording,
// for the client's whole life in a test: a game that sets a render mode gets
// a device that draws nothing. Only one may live at a time.
#pragma once

#include <cstdlib>

#include "platform/gfx/sdl/gfx_backend.h"
#include "render/device/shell_factory.h"

class RecordingBackend {
public:
    RecordingBackend() {
        ::setenv(gfx::kBackendVariable, "recording", 1);
        r_SetGfxShellFactory(&Shell);
    }
    ~RecordingBackend() {
        r_SetGfxShellFactory(nullptr);
        ::unsetenv(gfx::kBackendVariable);
    }
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

private:
    // Headless: the environment's choice, as the executable makes it.
    static gfx::IShell* Shell(PlatformWindowHandle) { return gfx::CreateEngineShell(nullptr); }
};
