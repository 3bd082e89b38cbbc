/*
 * Turns a text and a font request into a glyph set: Build opens the font, reduces the text to its
 * distinct UTF-16 units, measures a record for each and then has the texture drawn from those
 * records. Measuring must come first, since the texture's size and the glyphs' places in it follow
 * from the record boxes. A step that fails leaves the set empty, so callers meet either a complete
 * set or nothing. Sets live in one shared pool, and Free gives them back to it.
 */
#include "render/text/glyph_set.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "core/base/wide_text.h"
#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/text/glyph_services.h"

namespace {

constexpr std::uint32_t kGlyphSetsPerBlock = 32;

CObjectPool<CGlyphSet>& GlyphSetPool() {
    static CObjectPool<CGlyphSet> pool(kGlyphSetsPerBlock);
    return pool;
}

// The smallest power of two, at least 32, above the value.
std::uint32_t PowerAbove(std::int64_t value) {
    // A value equal to a power of two moves on to the next: 31 gives 32, but 32 gives 64.
    std::uint32_t side = 32;
    while (side <= value) side *= 2;
    return side;
}

// The request with its face name cut to 31 characters and terminated.
CFontDesc TerminatedDesc(const CFontDesc& font) {
    CFontDesc copy = {};
    std::memcpy(copy.face, font.face, ::strnlen(font.face, sizeof(copy.face) - 1));
    copy.height = font.height;
    copy.style = font.style;
    return copy;
}

bool FitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Runs through the row packing without drawing. Cells 102 wide fill a row with ten, 1020 in all,
// because an eleventh would reach 1122; the width then becomes 1024. With no records one row still
// counts, so a height of 0 and a spacing of 2 give 32 by 32.
bool r_ComputeGlyphTextureSize(std::uint32_t count, std::int32_t largestHeight, const GlyphRecord* records,
                               std::int32_t spacing, std::uint32_t* width, std::uint32_t* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!width || !height || (count > 0 && !records)) return false;
    const std::int64_t rowHeight = std::int64_t{largestHeight} + spacing;
    std::int64_t rows = 1;
    std::int64_t rowWidth = 0;
    std::int64_t widest = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int64_t cellWidth = std::int64_t{records[i].Width()} + spacing;
        if (rowWidth + cellWidth >= kGlyphTextureLimit) {
            ++rows;
            rowWidth = 0;
        }
        rowWidth += cellWidth;
        widest = std::max(widest, rowWidth);
    }
    const std::int64_t total = rows * rowHeight;
    // Tested before rounding up, so neither side can exceed 1024. A single cell too wide for a row
    // is caught here too, through the widest row.
    if (widest >= kGlyphTextureLimit || total >= kGlyphTextureLimit) return false;
    *width = PowerAbove(widest);
    *height = PowerAbove(total);
    return true;
}

// Coverage 200 gives (72 * 15 + 63) / 127 = 9, and 255 gives 15.
std::uint32_t r_GlyphAlpha(std::uint8_t coverage) {
    if (coverage < 128) return 0;
    // MulDiv(c - 128, 15, 127): rounded to the nearest.
    return ((coverage - 128u) * 15u + 63u) / 127u;
}

CGlyphSet::~CGlyphSet() { Clear(); }

void CGlyphSet::Free() { GlyphSetPool().Destroy(this); }

CGlyphSet* r_AllocGlyphSet() { return GlyphSetPool().Make(); }

std::uint32_t r_GlyphSetsInUse() { return GlyphSetPool().InUse(); }

// Runs before a build, after a failed one and at destruction. Pointers obtained from FindGlyph or
// GetGlyphs must not be used once it has run.
void CGlyphSet::Clear() {
    mem_Free(records_);
    records_ = nullptr;
    count_ = 0;
    lineHeight_ = 0;
    font_ = {};
    r_ReleaseGlyphTexture(std::exchange(texture_, nullptr));
}

const GlyphRecord* CGlyphSet::FindGlyph(std::uint32_t character) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (records_[i].character == character) return &records_[i];
    }
    return nullptr;
}

bool CGlyphSet::Build(const char16_t* text, const CFontDesc& font) {
    Clear();
    // A height of 0 or less has no cell to measure glyphs in.
    if (!text || font.height <= 0) return false;
    const CFontDesc desc = TerminatedDesc(font);
    GlyphFontRequest request;
    request.face = desc.face;
    request.height = desc.height;
    request.bold = (desc.style & kFontStyleBold) != 0;
    request.italic = (desc.style & kFontStyleItalic) != 0;
    const std::unique_ptr<IGlyphFont> opened = r_GetGlyphRasterizer().OpenFont(request);
    if (!opened) return false;

    // The distinct characters, sorted.
    const std::size_t length = WideStrlen(text);
    if (length > std::numeric_limits<std::uint32_t>::max()) return false;
    const std::unique_ptr<char16_t, QVHeapDeleter> units(static_cast<char16_t*>(mem_Alloc(length * sizeof(char16_t))));
    if (!units) return false;
    std::copy(text, text + length, units.get());
    // Sorting puts equal units side by side, as std::unique needs: "hello" becomes "ehllo", then
    // "ehlo", four records. Line feeds and spaces get records as well, which
    // CTextString::BindGlyphs depends on.
    std::sort(units.get(), units.get() + length);
    const auto distinct = static_cast<std::uint32_t>(std::unique(units.get(), units.get() + length) - units.get());
    records_ = static_cast<GlyphRecord*>(mem_Alloc(std::size_t{distinct} * sizeof(GlyphRecord)));
    if (!records_) return false;
    for (std::uint32_t i = 0; i < distinct; ++i) {
        records_[i] = GlyphRecord{};
        records_[i].character = units.get()[i];
    }
    // Set before measuring, because Measure and BuildTexture loop up to count_.
    count_ = distinct;

    if (!Measure(*opened) || !BuildTexture(*opened)) {
        Clear();
        return false;
    }
    // Lines are spaced by the requested height, not by the height in the font's metrics.
    lineHeight_ = desc.height;
    font_ = desc;
    return true;
}

bool CGlyphSet::Measure(IGlyphFont& font) {
    const GlyphFontMetrics& metrics = font.GetMetrics();
    for (std::uint32_t i = 0; i < count_; ++i) {
        GlyphRecord& record = records_[i];
        const auto character = static_cast<char16_t>(record.character);
        std::int64_t left = 0, top = 0, right = 0, bottom = 0, advance = 0;
        if (metrics.outlines) {
            GlyphOutlineMetrics glyph;
            // A character the font cannot measure takes the default character's metrics but keeps
            // its own code, so lookups still find it.
            if (!font.GetOutlineMetrics(character, &glyph) && !font.GetOutlineMetrics(metrics.defaultChar, &glyph)) {
                return false;
            }
            left = glyph.originX;
            top = std::int64_t{metrics.ascent} - glyph.originY;
            // With ascent 20 and a black box 10 by 15 at origin (1, 15), left is 1, top 5, right
            // 12 and bottom 21: a box 11 by 16, one texel larger each way.
            right = std::int64_t{glyph.blackBoxX} + glyph.originX + 1;
            bottom = std::int64_t{glyph.blackBoxY} + top + 1;
            advance = glyph.advance;
        } else {
            std::int32_t width = 0;
            if (!font.GetCharWidth(character, &width) && !font.GetCharWidth(metrics.defaultChar, &width)) return false;
            right = width;
            bottom = metrics.height;
            advance = width;
        }
        // A face's numbers that leave the 32-bit range cannot be laid out.
        if (!FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom)) return false;
        record.left = static_cast<std::int32_t>(left);
        record.top = static_cast<std::int32_t>(top);
        record.right = static_cast<std::int32_t>(right);
        record.bottom = static_cast<std::int32_t>(bottom);
        record.advance = static_cast<std::int32_t>(advance);
        // Width() and Height() subtract in 32 bits, so the differences must fit as well as the
        // edges.
        if (!FitsInt32(std::int64_t{record.right} - record.left) || !FitsInt32(std::int64_t{record.bottom} - record.top)) {
            return false;
        }
    }
    return true;
}
