// Glyph text "IQVTextureString.Default" (version 0): the game lays a wide
// string out over glyphs rendered from a font into a texture and draws it,
// or other text with the same glyphs, as textured quads through the
// draw-prim. Shared by the engine and the game modules; the declaration
// order is the slot order.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kQVTextureStringName = "IQVTextureString.Default";
inline constexpr std::uint32_t kQVTextureStringVersion = 0;

// Style bits of a font request.
inline constexpr std::uint32_t kFontStyleBold = 0x1;
inline constexpr std::uint32_t kFontStyleItalic = 0x2;

// The game's font request.
struct CFontDesc {
    char face[32];         // family name; at most 31 characters are used
    std::int32_t height;   // cell height in pixels, also the line height
    std::uint32_t style;   // kFontStyle bits
};
static_assert(sizeof(CFontDesc) == 40, "the font request is a 40-byte record");

struct QVRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct QVFloatPt {
    float x;
    float y;
};

class CTextString;     // a laid-out string, reference-counted
class CTextureHandle;  // a texture handle of the texture manager
class IQVDrawPrim;     // the draw-prim interface
struct InstalledFont;  // a font file installed for this process

class IQVTextureString : public IQVInterface {
public:
    // 0: GetClassName, "CQVTextureString".
    // Where a destructor would sit; does nothing.
    virtual void ReservedSlot1() {}  // 1
    // A font file of the game's resources, known by its family name until
    // uninstalled; null when it cannot be found or installed.
    virtual InstalledFont* InstallFont(const char* fileName) = 0;  // 2
    virtual QVResult UninstallFont(InstalledFont* font) = 0;       // 3
    // A string with glyphs of its own, holding one reference for the caller;
    // null for a null argument or when the font cannot be made.
    virtual CTextString* CreateTextString(const char16_t* text, const CFontDesc* font) = 0;  // 4
    // A string over the glyphs of another one.
    virtual CTextString* CreateTextStringShared(const char16_t* text, CTextString* other) = 0;  // 5
    // Lays the string out again, breaking lines that reach the width
    // (0xFFFFFFFF: no breaks).
    virtual QVResult WrapTextString(CTextString* string, std::uint32_t width) = 0;  // 6
    virtual QVResult SetTextStringText(CTextString* string, const char16_t* text, const CFontDesc* font) = 0;  // 7
    virtual QVResult SetTextStringTextShared(CTextString* string, const char16_t* text,
                                             CTextString* other) = 0;                       // 8
    virtual QVResult GetTextStringExtents(CTextString* string, QVRect* extents) = 0;        // 9
    virtual QVResult GetTextStringLength(CTextString* string, std::uint32_t* length) = 0;   // 10
    // At most length - 1 characters and a terminator.
    virtual QVResult GetTextStringText(CTextString* string, char16_t* buffer, std::uint32_t length) = 0;  // 11
    virtual QVResult GetTextStringFont(CTextString* string, CFontDesc* font) = 0;                         // 12
    // The glyph texture with one reference for the caller, or null.
    virtual QVResult GetTextStringTexture(CTextString* string, CTextureHandle** texture) = 0;  // 13
    // The character's layout cell, its glyph box, and its place and size in
    // the glyph texture (texture coordinates).
    virtual QVResult GetCharacterInfo(CTextString* string, std::uint32_t index, QVRect* cell, QVRect* glyphBox,
                                      QVFloatPt* texturePos, QVFloatPt* textureSize) = 0;  // 14
    virtual QVResult ReleaseTextString(CTextString* string) = 0;                           // 15
    virtual QVResult AddRefTextString(CTextString* string) = 0;                            // 16
    // Puts the draw-prim in the translucent blend mode that glyphs need.
    virtual QVResult SetTextBlendMode(IQVDrawPrim* drawPrim) = 0;  // 17
    // The string as laid out, anchored at a fraction of its extents, along
    // the given axes, the glyphs scaled by the extent factors.
    virtual QVResult RenderString(CTextString* string, IQVDrawPrim* drawPrim, QVFloatPt position, std::uint32_t colour,
                                  QVFloatPt anchor, QVFloatPt xAxis, QVFloatPt yAxis, QVFloatPt extentFactors,
                                  bool snap) = 0;  // 18
    virtual QVResult RenderStringClipped(CTextString* string, IQVDrawPrim* drawPrim, const QVRect& clip,
                                         QVFloatPt position, std::uint32_t colour, QVFloatPt anchor,
                                         bool snap) = 0;  // 19
    // Other text with the string's glyphs, on lines of its own and unwrapped;
    // characters the glyphs lack are left out.
    virtual QVResult RenderText(CTextString* string, const char16_t* text, IQVDrawPrim* drawPrim, QVFloatPt position,
                                std::uint32_t colour, QVFloatPt xAxis, QVFloatPt yAxis,
                                QVFloatPt extentFactors) = 0;  // 20
    virtual QVResult RenderTextClipped(CTextString* string, const char16_t* text, IQVDrawPrim* drawPrim,
                                       const QVRect& clip, QVFloatPt position, std::uint32_t colour) = 0;  // 21

protected:
    ~IQVTextureString() = default;
};
