// The system cursor over SDL2: the show counter is the window backend's
// (the renderer moves it too), and images become SDL colour cursors. Without
// a display a cursor is only a record: there is nothing to show it on.
#pragma once

#include <cstdint>
#include <map>

#include "platform/window/platform_cursor.h"
#include "platform/window/sdl_window.h"

struct SDL_Cursor;

class SdlCursorBackend final : public IPlatformCursor {
public:
    explicit SdlCursorBackend(SdlWindowBackend& window) : window_(window) {}
    ~SdlCursorBackend() override;
    SdlCursorBackend(const SdlCursorBackend&) = delete;
    SdlCursorBackend& operator=(const SdlCursorBackend&) = delete;

    std::int32_t ShowCursor(bool show) override;
    PlatformCursorHandle CreateCursor(const CursorImage& image) override;
    bool SetCursor(PlatformCursorHandle cursor) override;
    void DestroyCursor(PlatformCursorHandle cursor) override;

private:
    SdlWindowBackend& window_;
    PlatformCursorHandle next_ = 1;
    // Null for a cursor made without a display.
    std::map<PlatformCursorHandle, SDL_Cursor*> cursors_;
};
