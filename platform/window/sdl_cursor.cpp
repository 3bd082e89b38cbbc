#include "platform/window/sdl_cursor.h"

#include <SDL2/SDL.h>

SdlCursorBackend::~SdlCursorBackend() {
    for (const auto& [handle, cursor] : cursors_) {
        if (cursor) SDL_FreeCursor(cursor);
    }
}

std::int32_t SdlCursorBackend::ShowCursor(bool show) {
    // Video starts with the first use; a headless run has a cursor state too.
    window_.IsHeadless();
    // The renderer hides and shows the cursor through the window: one
    // counter for both, as the system keeps one per process.
    return window_.ShowCursor(show);
}

PlatformCursorHandle SdlCursorBackend::CreateCursor(const CursorImage& image) {
    if (image.width == 0 || image.height == 0 || image.hotX >= image.width || image.hotY >= image.height ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        return 0;
    }
    SDL_Cursor* cursor = nullptr;
    if (!window_.IsHeadless()) {
        // SDL reads the pixels only while it makes the cursor.
        SDL_Surface* const surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(image.pixels.data()), static_cast<int>(image.width),
            static_cast<int>(image.height), 32, static_cast<int>(image.width * 4), SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return 0;
        cursor = SDL_CreateColorCursor(surface, static_cast<int>(image.hotX), static_cast<int>(image.hotY));
        SDL_FreeSurface(surface);
        if (!cursor) return 0;
    }
    const PlatformCursorHandle handle = next_++;
    cursors_[handle] = cursor;
    return handle;
}

bool SdlCursorBackend::SetCursor(PlatformCursorHandle cursor) {
    const auto found = cursors_.find(cursor);
    if (found == cursors_.end()) return false;
    if (found->second) SDL_SetCursor(found->second);
    return true;
}

void SdlCursorBackend::DestroyCursor(PlatformCursorHandle cursor) {
    const auto found = cursors_.find(cursor);
    if (found == cursors_.end()) return;
    if (found->second) SDL_FreeCursor(found->second);
    cursors_.erase(found);
}
