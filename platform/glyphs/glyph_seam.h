// The glyph seam: fonts opened by family name, cell height and style, with
// the metrics and the 8-bit coverage that glyph sets are built from, and font
// files installed for this process. FreeType and fontconfig stay behind it:
// no header here includes them. Main thread only (the font library is not
// thread-safe).
#pragma once

#include <cstdint>
#include <memory>

struct GlyphFontRequest {
    const char* face = "";    // family name; null or empty asks for the default family
    std::int32_t height = 0;  // cell height in pixels, above 0
    bool bold = false;
    bool italic = false;
};

struct GlyphFontMetrics {
    std::int32_t ascent = 0;  // from the cell's top down to the baseline
    std::int32_t height = 0;  // the cell
    std::int32_t maxCharWidth = 0;
    // Outline faces measure each glyph's black box; bitmap faces give widths.
    bool outlines = false;
    // Stands for every character the face lacks, in metrics and drawing.
    char16_t defaultChar = 0;
};

// A glyph's inked box: its size, where it starts from the pen (x right, y up
// from the baseline) and how far the pen moves on.
struct GlyphOutlineMetrics {
    std::uint32_t blackBoxX = 0;
    std::uint32_t blackBoxY = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t advance = 0;
};

// 8-bit coverage, one byte per pixel, rows `pitch` bytes apart.
struct GlyphCanvas {
    std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
};

class IGlyphFont {
public:
    virtual ~IGlyphFont() = default;

    virtual const GlyphFontMetrics& GetMetrics() const = 0;
    // False when the face has no glyph for the character (the default
    // character always has one) or cannot measure it. A glyph without ink
    // has a 1 x 1 box.
    virtual bool GetOutlineMetrics(char16_t character, GlyphOutlineMetrics* metrics) = 0;
    // The advance; false as above.
    virtual bool GetCharWidth(char16_t character, std::int32_t* width) = 0;
    // Draws the character (the default glyph when the face lacks it) with
    // its cell's top-left corner at (x, y), clipped to the canvas; a pixel
    // keeps the larger coverage. False when the glyph cannot be drawn.
    virtual bool DrawGlyph(char16_t character, std::int32_t x, std::int32_t y, const GlyphCanvas& canvas) = 0;
};

class IGlyphRasterizer {
public:
    // The installed files whose family matches the face come first, then
    // the system's font configuration. Null when no face fits or the height
    // is not above 0.
    virtual std::unique_ptr<IGlyphFont> OpenFont(const GlyphFontRequest& request) = 0;
    // Makes every face of a font file known by its family name; false when
    // the file holds no readable face. A file may be installed more than
    // once; each removal takes one installation away.
    virtual bool InstallFontFile(const char* diskPath) = 0;
    virtual bool RemoveFontFile(const char* diskPath) = 0;

protected:
    ~IGlyphRasterizer() = default;
};

// The rasterizer over FreeType and fontconfig.
IGlyphRasterizer& glyph_GetRasterizer();
// Runs fontconfig on an empty configuration of our own, so that only
// installed files are ever found (tests). Takes effect before the first
// lookup.
void glyph_UseEmptyFontConfig();
