/*
 * Stores a copy of a text together with a layout record per character, and holds a reference to
 * the glyph set that the records point into. SetText builds a new set and SetTextShared borrows
 * another string's; both then go through BindGlyphs, which swaps in the new storage, looks up the
 * glyphs and runs an unwrapped Layout. Layout can be run again with another width, and it
 * refreshes the extents at its end.
 */
#include "render/text/text_string.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/base/wide_text.h"
#include "core/memory/owned.h"
#include "render/text/glyph_set.h"

namespace {

// One block: the records, then the characters and their terminator.
std::uint64_t BlockBytes(std::uint64_t length) {
    // With 24-byte records, three characters take 3 * 24 + 4 * 2 = 80 bytes.
    return length * sizeof(TextLayoutRecord) + (length + 1) * sizeof(char16_t);
}

}  // namespace

bool r_IsBreakingSpace(char16_t c) {
    // The gaps in the ranges are deliberate exclusions: U+00A0, U+2007 and U+202F are no-break
    // spaces.
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

CTextString* CTextString::Create() { return new (std::nothrow) CTextString(); }

CTextString::~CTextString() { Clear(); }

void CTextString::Free() { delete this; }

void CTextString::FreeStorage() {
    // The characters lie in the same block, so this one call frees them too and text_ must be
    // reset with it.
    mem_Free(records_);
    records_ = nullptr;
    text_ = nullptr;
    length_ = 0;
}

void CTextString::Clear() {
    FreeStorage();
    extents_ = {};
    if (CGlyphSet* const set = std::exchange(glyphSet_, nullptr)) set->Release();
}

QVResult CTextString::SetText(const char16_t* text, const CFontDesc& font) {
    Clear();
    if (!text) return QV_INVALIDPARAMS;
    CGlyphSet* const made = r_AllocGlyphSet();
    if (!made) return QV_OUTOFMEMORY;
    // Keeps the set alive during the build; BindGlyphs then takes the string's own reference.
    const QVRef<CGlyphSet> set = QVRef<CGlyphSet>::Share(made);
    if (!set->Build(text, font)) return QV_ERROR;
    return BindGlyphs(text, set.Get());
}

QVResult CTextString::SetTextShared(const char16_t* text, const CTextString& other) {
    // Held before clearing: the other string may be this one.
    const QVRef<CGlyphSet> set = QVRef<CGlyphSet>::Share(other.glyphSet_);
    Clear();
    return BindGlyphs(text, set.Get());
}

QVResult CTextString::BindGlyphs(const char16_t* text, CGlyphSet* set) {
    if (!text) {
        Clear();
        return QV_INVALIDPARAMS;
    }
    const std::uint64_t length = WideStrlen(text);
    // The limit keeps the length within the signed 32-bit length_; a longer text is answered like
    // a failed allocation.
    void* const block = length <= kMaxTextLength ? mem_Alloc(BlockBytes(length)) : nullptr;
    if (!block) {
        Clear();
        return QV_OUTOFMEMORY;
    }
    // Filled before the old storage goes: the text may be this string's own.
    auto* const records = static_cast<TextLayoutRecord*>(block);
    for (std::uint64_t i = 0; i < length; ++i) ::new (&records[i]) TextLayoutRecord();
    auto* const units = reinterpret_cast<char16_t*>(records + length);
    std::copy(text, text + length, units);
    units[length] = u'\0';

    // The set may be the one this string already uses, and Clear could otherwise drop its last
    // reference.
    const QVRef<CGlyphSet> held = QVRef<CGlyphSet>::Share(set);
    Clear();
    records_ = records;
    text_ = units;
    length_ = static_cast<std::int32_t>(length);
    glyphSet_ = held.Get();
    if (glyphSet_) glyphSet_->AddRef();

    // Without a set only an empty text can be bound.
    if (!glyphSet_) {
        if (length == 0) return QV_OK;
        Clear();
        return QV_INVALIDPARAMS;
    }
    for (std::int32_t i = 0; i < length_; ++i) {
        // The pointer leads into the set's record array, which is why the string must keep its
        // reference as long as its records.
        records_[i].glyph = glyphSet_->FindGlyph(text_[i]);
        if (!records_[i].glyph) {
            Clear();
            return QV_INVALIDPARAMS;
        }
    }
    if (!Layout(kNoWrap)) {
        Clear();
        return QV_ERROR;
    }
    return QV_OK;
}

bool CTextString::Layout(std::uint32_t width) {
    if (!glyphSet_) return length_ == 0;
    const std::int64_t lineHeight = glyphSet_->GetLineHeight();
    const auto advance = [this](std::int32_t i) -> std::int64_t {
        return records_[i].glyph ? records_[i].glyph->advance : 0;
    };
    const auto place = [this](std::int32_t i, std::int64_t x, std::int64_t y) {
        records_[i].x = static_cast<std::int32_t>(x);
        records_[i].y = static_cast<std::int32_t>(y);
    };
    // Undoes the hiding done by an earlier wrap, so a string can be laid out again at another
    // width.
    for (std::int32_t i = 0; i < length_; ++i) records_[i].visible = 1;

    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int32_t lineStart = 0;
    for (std::int32_t j = 0; j < length_; ++j) {
        const std::int64_t a = advance(j);
        // The line feed itself stays at the end of its line; the character after it opens the next
        // one.
        if (j > 0 && text_[j - 1] == u'\n') {
            lineStart = j;
            x = 0;
            y += lineHeight;
        }
        if (text_[j] == u'\n') {
            records_[j].visible = 0;
        } else if (width != kNoWrap && j != lineStart && x + a >= std::int64_t{width}) {
            std::int32_t space = -1;
            // Looks back for the last space, leaving out the line's first character. With advances
            // of 10 and a width of 60, "aaa bbb" breaks at the second b: the space is hidden, the
            // first b moves to x 0 on the next line and the second lands at x 10.
            for (std::int32_t k = j - 1; k > lineStart; --k) {
                if (r_IsBreakingSpace(text_[k])) {
                    space = k;
                    break;
                }
            }
            x = 0;
            y += lineHeight;
            if (space >= 0) {
                records_[space].visible = 0;
                lineStart = space + 1;
                for (std::int32_t i = lineStart; i < j; ++i) {
                    place(i, x, y);
                    x += advance(i);
                }
            } else {
                // A word longer than the line breaks before the character
                // that reaches the width, which stays visible.
                lineStart = j;
            }
        }
        place(j, x, y);
        x += a;
    }
    UpdateExtents();
    return true;
}

void CTextString::UpdateExtents() {
    extents_ = {};
    if (length_ == 0 || !records_) return;
    const std::int32_t lineHeight = glyphSet_ ? glyphSet_->GetLineHeight() : 0;
    // Hidden characters count too, so a line feed or a broken-at space can widen the extents. Two
    // lines of height 20 whose widest reaches 30 give (0, 0, 30, 40).
    for (std::int32_t i = 0; i < length_; ++i) {
        const TextLayoutRecord& record = records_[i];
        const std::int64_t advance = record.glyph ? record.glyph->advance : 0;
        const QVRect cell{record.x, record.y, static_cast<std::int32_t>(record.x + advance),
                          static_cast<std::int32_t>(std::int64_t{record.y} + lineHeight)};
        if (i == 0) {
            extents_ = cell;
            continue;
        }
        extents_.left = std::min(extents_.left, cell.left);
        extents_.top = std::min(extents_.top, cell.top);
        extents_.right = std::max(extents_.right, cell.right);
        extents_.bottom = std::max(extents_.bottom, cell.bottom);
    }
}
