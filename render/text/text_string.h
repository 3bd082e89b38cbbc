// A laid-out string: its characters, where each one sits on which line, and
// the glyph set it is drawn with. Reference-counted; created with no
// reference. The records and the text share one engine-heap block.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"
#include "qv_ref_counted.h"
#include "qv_texture_string.h"

class CGlyphSet;
struct GlyphRecord;

struct TextLayoutRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    const GlyphRecord* glyph = nullptr;
    std::uint8_t visible = 1;
};

// Width of a layout without line breaks.
inline constexpr std::uint32_t kNoWrap = 0xFFFFFFFFu;
// The longest text a string takes.
inline constexpr std::uint64_t kMaxTextLength = 0x7FFFFFFE;

// Characters a line may break at: the Unicode white space, except the
// no-break spaces.
bool r_IsBreakingSpace(char16_t character);

class CTextString final : public CRefCounted {
public:
    // On the engine heap; null when memory is short.
    static CTextString* Create();

    // With glyphs of its own: 1 when the font cannot be rendered, 67 without
    // memory, 60 as BindGlyphs gives; the string is empty after a failure.
    QVResult SetText(const char16_t* text, const CFontDesc& font);
    // Over the other string's glyphs (which may be this string's own).
    QVResult SetTextShared(const char16_t* text, const CTextString& other);
    // 67 without memory; 60 for a character the set lacks or a text without
    // a set; 1 when the layout fails. The string is empty after a failure.
    QVResult BindGlyphs(const char16_t* text, CGlyphSet* set);
    // Places every character, breaking lines that reach the width; false
    // without a glyph set for a string that is not empty.
    bool Layout(std::uint32_t width);
    void UpdateExtents();
    // Drops the text, the records, the extents and the glyph set.
    void Clear();

    const QVRect& GetExtents() const { return extents_; }
    CGlyphSet* GetGlyphSet() const { return glyphSet_; }
    const TextLayoutRecord* GetRecords() const { return records_; }
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(length_); }
    // Zero-terminated; an empty text when there is none.
    const char16_t* GetText() const { return text_ ? text_ : u""; }

    // Deletes the string.
    void Free() override;

    QV_ENGINE_HEAP_OPERATORS

private:
    CTextString() = default;
    ~CTextString();

    void FreeStorage();

    QVRect extents_ = {};
    CGlyphSet* glyphSet_ = nullptr;  // one reference
    TextLayoutRecord* records_ = nullptr;
    std::int32_t length_ = 0;
    char16_t* text_ = nullptr;  // in the records' block
};
