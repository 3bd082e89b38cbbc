// The system mouse cursor as the engine's cursor interface sees it: a show
// counter (the cursor shows while it is 0 or more) and colour cursors made
// from images.
//
// Two backends implement it: SDL2 and a scripted fake for tests.
#pragma once

#include <cstdint>
#include <vector>

// A cursor image: top row first, each pixel 0xAARRGGBB.
struct CursorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hotX = 0;
    std::uint32_t hotY = 0;
    std::vector<std::uint32_t> pixels;
};

// Opaque; 0 is none.
using PlatformCursorHandle = std::uintptr_t;

class IPlatformCursor {
public:
    virtual ~IPlatformCursor() = default;

    // Raises (show) or lowers the counter by one and returns its new value;
    // the cursor appears when it reaches 0 and goes when it drops below.
    virtual std::int32_t ShowCursor(bool show) = 0;
    // 0 when the image cannot become a cursor (the hot spot must lie inside).
    virtual PlatformCursorHandle CreateCursor(const CursorImage& image) = 0;
    // Makes the cursor the one shown over the window.
    virtual bool SetCursor(PlatformCursorHandle cursor) = 0;
    // Destroying the current cursor brings back the system's own.
    virtual void DestroyCursor(PlatformCursorHandle cursor) = 0;
};
