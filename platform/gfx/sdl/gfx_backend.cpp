/*
 * Picks the device backend and makes its shell. CreateEngineShell reads the environment variable
 * and the window's flags, ChooseBackend turns them into a Backend, and the switch calls that
 * backend's factory.
 */
#include "platform/gfx/sdl/gfx_backend.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl/gl_shell.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "platform/gfx/sdl/gl_sdl_window.h"

namespace gfx {

Backend ChooseBackend(const char* setting, bool glWindow, bool* refused) {
    if (refused) *refused = false;
    if (setting && std::strcmp(setting, "recording") == 0) return Backend::Recording;
    // An unset or empty setting means gl without a complaint; the comparison is exact, so "GL" is
    // refused.
    if (setting && *setting && std::strcmp(setting, "gl") != 0 && refused) *refused = true;
    return glWindow ? Backend::GLWindow : Backend::GLHeadless;
}

IShell* CreateEngineShell(void* sdlWindow) {
    SDL_Window* const window = static_cast<SDL_Window*>(sdlWindow);
    const bool glWindow = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    const char* const setting = std::getenv(kBackendVariable);
    bool refused = false;
    const Backend backend = ChooseBackend(setting, glWindow, &refused);
    // refused is set only for a non-null setting, so it can be printed as it is.
    if (refused) std::fprintf(stderr, "%s=%s is not a device backend (recording or gl); using gl.\n", kBackendVariable, setting);
    switch (backend) {
        case Backend::Recording: return recording::CreateShell(recording::DefaultScript());
        case Backend::GLWindow: return gl::CreateWindowShell(window);
        case Backend::GLHeadless: return gl::CreateHeadlessShell();
    }
    return nullptr;
}

}  // namespace gfx
