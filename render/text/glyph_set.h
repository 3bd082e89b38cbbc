// Glyph sets: one font rendered for the distinct characters of one text, a
// record per character with its metrics and its place in a 4-bit-alpha
// texture, and that texture. Built once, then only read; reference-counted
// and kept in the renderer's glyph-set pool.
#pragma once

#include <cstdint>

#include "core/memory/object_pool.h"
#include "qv_ref_counted.h"
#include "qv_texture_string.h"

class CTextureImage;
class IGlyphFont;

struct GlyphRecord {
    std::uint32_t character = 0;  // the code in the low 16 bits
    std::int32_t left = 0;        // origin x (0 for faces without outlines)
    std::int32_t top = 0;         // ascent - origin y (0 without outlines)
    std::int32_t right = 0;       // black-box width + left + 1 (the width without outlines)
    std::int32_t bottom = 0;      // black-box height + top + 1 (the cell without outlines)
    std::int32_t advance = 0;
    float u = 0.0f;  // top-left of the texel rectangle
    float v = 0.0f;
    float textureWidth = 0.0f;  // its size
    float textureHeight = 0.0f;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
};

// Texels between neighbouring glyphs and around the texture's edge.
inline constexpr std::int32_t kGlyphSpacing = 2;
// Rows stop short of this width, and the texture's rows stay below it.
inline constexpr std::int32_t kGlyphTextureLimit = 1024;

// The texture for the glyphs in record order, in rows that break before
// they would reach 1024 texels: each side the smallest power of two, at
// least 32, above the widest row and above rows x (largest height +
// spacing). False for a row of 1024 or more or rows above 1023 in all.
bool r_ComputeGlyphTextureSize(std::uint32_t count, std::int32_t largestHeight, const GlyphRecord* records,
                               std::int32_t spacing, std::uint32_t* width, std::uint32_t* height);
// A coverage byte as a 4-bit alpha: 0 below the middle, then the upper half
// scaled to 0-15 and rounded.
std::uint32_t r_GlyphAlpha(std::uint8_t coverage);

class CGlyphSet final : public CRefCounted {
public:
    // Glyph sets come only from the pool (r_AllocGlyphSet).
    ~CGlyphSet();

    // Renders the font for exactly the characters of the text. False when
    // the height is not above 0, the font cannot be opened or measured, the
    // texture would be too large or cannot be made, or memory is short; the
    // set is then empty.
    bool Build(const char16_t* text, const CFontDesc& font);
    const GlyphRecord* FindGlyph(std::uint32_t character) const;
    // Frees the records and releases the texture.
    void Clear();

    std::int32_t GetLineHeight() const { return lineHeight_; }
    std::uint32_t GetGlyphCount() const { return count_; }
    const GlyphRecord* GetGlyphs() const { return records_; }
    const CFontDesc& GetFontDesc() const { return font_; }
    CTextureHandle* GetTexture() const { return texture_; }

    // Destroys the set and gives its element back to the pool.
    void Free() override;

private:
    friend class CObjectPool<CGlyphSet>;
    CGlyphSet() = default;

    bool Measure(IGlyphFont& font);
    bool BuildTexture(IGlyphFont& font);
    bool FillTexture(IGlyphFont& font, CTextureImage& image, std::uint32_t width, std::uint32_t height,
                     std::int32_t largestWidth, std::int32_t largestHeight);

    GlyphRecord* records_ = nullptr;
    std::int32_t lineHeight_ = 0;
    std::uint32_t count_ = 0;
    CFontDesc font_ = {};
    CTextureHandle* texture_ = nullptr;  // one reference
};

// A new empty set with no reference, or null without a pool element.
CGlyphSet* r_AllocGlyphSet();
// Sets in use (tests: every set goes back).
std::uint32_t r_GlyphSetsInUse();
