/*
 * Lets the GL backend render for an SDL window. CreateWindowShell passes MakeWindowContext and the
 * window to CreateShellWith; the factory makes a GL context and wraps it in a WindowContext, which
 * supplies the current-context switch, presentation and the mode list. WindowContext owns the GL
 * context but only borrows the window, so the window must outlive it.
 */
#include "platform/gfx/sdl/gl_sdl_window.h"

#include <SDL2/SDL.h>

#include "platform/gfx/gl/gl_objects.h"

namespace gfx::gl {

namespace {

class WindowContext final : public Context {
public:
    WindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~WindowContext() override { SDL_GL_DeleteContext(context_); }

    void MakeCurrent() const override {
        if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
    }

    // The back buffer's rows run from the top and the window's from the
    // bottom: the blit turns it over.
    void Present(GLuint framebuffer, std::uint32_t width, std::uint32_t height) override {
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
        // The scissor test also clips blits, so a rectangle left on would cut the picture.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Source rows 0 to height go to drawableHeight down to 0, which is the flip; a drawable of
        // another size stretches the image.
        glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, drawableHeight, drawableWidth, 0,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window_);
        // Binds the back buffer for reading and drawing again, so later drawing does not land in
        // the window.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }

    // The window's display as SDL lists it; a display of 24 or 32 bits a
    // pixel counts as the 32-bit display format.
    bool ListModes(std::vector<DisplayMode>* modes, DisplayMode* desktop) const override {
        const int display = SDL_GetWindowDisplayIndex(window_);
        SDL_DisplayMode current;
        if (display < 0 || SDL_GetDesktopDisplayMode(display, &current) != 0) return false;
        *desktop = DisplayMode{static_cast<std::uint32_t>(current.w), static_cast<std::uint32_t>(current.h),
                               static_cast<std::uint32_t>(current.refresh_rate), FMT_X8R8G8B8};
        modes->clear();
        const int count = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(display, i, &mode) != 0 || SDL_BITSPERPIXEL(mode.format) < 24) continue;
            modes->push_back(DisplayMode{static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
                                         static_cast<std::uint32_t>(mode.refresh_rate), FMT_X8R8G8B8});
        }
        // The list is never empty on success: the desktop mode stands in when no listed mode
        // qualifies.
        if (modes->empty()) modes->push_back(*desktop);
        return true;
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

std::unique_ptr<Context> MakeWindowContext(void* window) {
    SDL_Window* const sdlWindow = static_cast<SDL_Window*>(window);
    if (!sdlWindow || !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) return nullptr;
    // SDL reads these attributes when the context is created, so they have to come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) return nullptr;
    auto made = std::make_unique<WindowContext>(sdlWindow, context);
    made->MakeCurrent();
    return made;
}

}  // namespace

IShell* CreateWindowShell(void* sdlWindow) { return CreateShellWith(MakeWindowContext, sdlWindow); }

}  // namespace gfx::gl
