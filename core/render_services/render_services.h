// What the console window and the perf graphs need of the renderer, which
// sits above the core: the screen size, glyph texts of the text interface,
// system-memory images and texture handles. The executable installs the
// client's adapter over the renderer; without it every request fails (no
// screen, no font), which is what the console and the graphs see without a
// device.
//
// Main thread only.
#pragma once

#include <cstdint>

// A glyph text, an image and a texture handle of the renderer; opaque here.
struct RenderGlyphText;
struct RenderImage;
struct RenderTexture;

// A font request as the text interface takes it.
struct RenderFontRequest {
    char typeface[32];  // at most 31 characters, terminated
    std::int32_t size;
    std::int32_t style;
};

struct RenderRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

class IRenderServices {
public:
    // The screen in pixels; false, and (0, 0), without a device.
    virtual bool GetScreenSize(std::uint32_t* width, std::uint32_t* height) = 0;

    // A glyph text of the characters in the font; null when no font results.
    virtual RenderGlyphText* CreateGlyphText(const char16_t* text, const RenderFontRequest& font) = 0;
    // The layout cell of one character of the text; false for an index
    // outside it.
    virtual bool GetCharacterRect(RenderGlyphText* text, std::uint32_t index, RenderRect* rect) = 0;
    virtual void ReleaseGlyphText(RenderGlyphText* text) = 0;

    // A one-level A8R8G8B8 image in system memory; null when it cannot be made.
    virtual RenderImage* CreateImage(std::uint32_t width, std::uint32_t height) = 0;
    virtual void FreeImage(RenderImage* image) = 0;
    // A texture handle with one reference; null when none can be had.
    virtual RenderTexture* AllocTexture() = 0;
    virtual void ReleaseTexture(RenderTexture* texture) = 0;

protected:
    ~IRenderServices() = default;
};

// Null goes back to the services that fail everything.
void core_SetRenderServices(IRenderServices* services);
// Never null.
IRenderServices& core_GetRenderServices();
