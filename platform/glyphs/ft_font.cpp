// A font over one FreeType face: sized so that its cell is the requested
// height, bold and italic synthesised where the face lacks them, glyph 0
// standing for every character the face lacks.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/glyphs/ft_face.h"

namespace {

// Outline faces: the cell is the OS/2 table's win ascent + win descent, else
// the horizontal header's ascender - descender, in font units.
bool CellInUnits(FT_Face face, long* ascent, long* cell) {
    // FreeType marks a missing OS/2 table with version 0xFFFF, so such a table is passed over, as
    // is one whose ascent and descent sum to zero.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *cell = long{os2->usWinAscent} + os2->usWinDescent;
        return true;
    }
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // Descenders are negative below the baseline, so up - down is the full cell: 1900 and -500
    // give 2400. The face's own values serve when there is no horizontal header or its cell is not
    // positive.
    long up = hhea ? hhea->Ascender : face->ascender;
    long down = hhea ? hhea->Descender : face->descender;
    if (up - down <= 0) {
        up = face->ascender;
        down = face->descender;
    }
    *ascent = up;
    *cell = up - down;
    return *cell > 0;
}

// The strike whose cell is nearest the height (the smaller on a tie).
FT_Int NearestStrike(FT_Face face, std::int32_t height) {
    FT_Int best = -1;
    long bestDistance = 0;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        const long distance = std::labs(long{face->available_sizes[i].height} - height);
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && face->available_sizes[i].height < face->available_sizes[best].height)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// From 26.6 fixed point to whole pixels, halves going up: 800 is 12.5 pixels, and (800 + 32) >> 6
// gives 13.
std::int32_t RoundedPixels(FT_Pos value) { return static_cast<std::int32_t>((value + 32) >> 6); }

// Owns its face and closes it on destruction. Size has to succeed before the other methods are
// used, since it sets the metrics, the load flags and the synthetic styles they read. Each Load
// overwrites the face's one glyph slot, so slot data is good only until the next Load.
class CFreeTypeFont final : public IGlyphFont {
public:
    explicit CFreeTypeFont(FT_Face face) : face_(face) {}
    ~CFreeTypeFont() override { FT_Done_Face(face_); }
    CFreeTypeFont(const CFreeTypeFont&) = delete;
    CFreeTypeFont& operator=(const CFreeTypeFont&) = delete;

    bool Size(const GlyphFontRequest& request) {
        if (request.height <= 0) return false;
        if (FT_IS_SCALABLE(face_)) {
            long ascent = 0;
            long cell = 0;
            if (!CellInUnits(face_, &ascent, &cell) || face_->units_per_EM == 0) return false;
            // The nominal size is the em, so it is scaled to make the cell, not the em, the
            // requested height. With ascent 1854, cell 2288, 2048 units per em and height 16, the
            // em is 917/64, about 14.3 pixels, and the ascent rounds to 13.
            FT_Size_RequestRec size = {};
            size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
            // 26.6 pixels: resolutions of 0 take the sizes as pixels.
            size.height = std::lround(64.0 * request.height * face_->units_per_EM / static_cast<double>(cell));
            if (size.height <= 0 || FT_Request_Size(face_, &size) != 0) return false;
            metrics_.ascent = static_cast<std::int32_t>(
                std::lround(static_cast<double>(ascent) * request.height / static_cast<double>(cell)));
            metrics_.height = request.height;
            metrics_.outlines = true;
            // Embedded bitmaps are shut out so that glyphs match the outline scaling computed
            // above.
            loadFlags_ = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP;
        } else {
            // A bitmap face is not scaled, so the metrics come from the chosen strike and the
            // height may differ from the one requested.
            const FT_Int strike = NearestStrike(face_, request.height);
            if (strike < 0 || FT_Select_Size(face_, strike) != 0) return false;
            metrics_.ascent = RoundedPixels(face_->size->metrics.ascender);
            metrics_.height = RoundedPixels(face_->size->metrics.ascender - face_->size->metrics.descender);
            metrics_.outlines = false;
            loadFlags_ = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;
        }
        metrics_.maxCharWidth = static_cast<std::int32_t>((face_->size->metrics.max_advance + 63) >> 6);
        metrics_.defaultChar = 0;
        // Styles are synthesised only where the face lacks them; a bold face would otherwise be
        // thickened twice.
        embolden_ = request.bold && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
        oblique_ = request.italic && !(face_->style_flags & FT_STYLE_FLAG_ITALIC);
        if (!face_->charmap) FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
        return true;
    }

    const GlyphFontMetrics& GetMetrics() const override { return metrics_; }

    // Renders the glyph so that the box is measured on the styled bitmap. A character the face
    // lacks gives false, unlike in DrawGlyph, which puts glyph 0 in its place.
    bool GetOutlineMetrics(char16_t character, GlyphOutlineMetrics* metrics) override {
        if (!metrics || !Load(character, false, true)) return false;
        const FT_GlyphSlot slot = face_->glyph;
        *metrics = {};
        // A glyph without ink, such as a space, reports a box of 1 by 1 but keeps its real
        // advance.
        if (slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
            metrics->blackBoxX = 1;
            metrics->blackBoxY = 1;
        } else {
            metrics->blackBoxX = slot->bitmap.width;
            metrics->blackBoxY = slot->bitmap.rows;
        }
        metrics->originX = slot->bitmap_left;
        metrics->originY = slot->bitmap_top;
        metrics->advance = RoundedPixels(slot->advance.x);
        return true;
    }

    bool GetCharWidth(char16_t character, std::int32_t* width) override {
        if (!width || !Load(character, false, false)) return false;
        *width = RoundedPixels(face_->glyph->advance.x);
        return true;
    }

    bool DrawGlyph(char16_t character, std::int32_t x, std::int32_t y, const GlyphCanvas& canvas) override {
        if (!canvas.pixels && canvas.width && canvas.height) return false;
        if (!Load(character, true, true)) return false;
        const FT_GlyphSlot slot = face_->glyph;
        // The pen sits on the baseline, ascent below the cell's top.
        const std::int64_t left = std::int64_t{x} + slot->bitmap_left;
        const std::int64_t top = std::int64_t{y} + metrics_.ascent - slot->bitmap_top;
        return Blit(slot->bitmap, left, top, canvas);
    }

private:
    // Loads the glyph into the face's slot, styled, and rendered when asked.
    // A character the face lacks loads glyph 0 only when `orDefault` is set.
    bool Load(char16_t character, bool orDefault, bool render) {
        // Character 0 is the default character and asks for glyph 0 directly, so it is not treated
        // as missing.
        FT_UInt index = character == metrics_.defaultChar ? 0 : FT_Get_Char_Index(face_, character);
        if (index == 0 && character != metrics_.defaultChar && !orDefault) return false;
        if (FT_Load_Glyph(face_, index, loadFlags_) != 0) return false;
        const FT_GlyphSlot slot = face_->glyph;
        // Styling comes before rendering because it reshapes the outline the renderer reads.
        if (embolden_) FT_GlyphSlot_Embolden(slot);
        if (oblique_) FT_GlyphSlot_Oblique(slot);
        if (render && slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        return !render || slot->format == FT_GLYPH_FORMAT_BITMAP;
    }

    bool Blit(const FT_Bitmap& source, std::int64_t left, std::int64_t top, const GlyphCanvas& canvas) {
        const FT_Bitmap* bitmap = &source;
        FT_Bitmap converted;
        // Initialised at once so that each exit below can call FT_Bitmap_Done, converted or not.
        FT_Bitmap_Init(&converted);
        // Two- and four-bit pixels are unpacked to one byte each, so the loop below handles just
        // mono and byte-per-pixel bitmaps.
        if (source.pixel_mode == FT_PIXEL_MODE_GRAY2 || source.pixel_mode == FT_PIXEL_MODE_GRAY4) {
            if (FT_Bitmap_Convert(glyph_Library(), &source, &converted, 1) != 0) {
                FT_Bitmap_Done(glyph_Library(), &converted);
                return false;
            }
            bitmap = &converted;
        }
        const bool mono = bitmap->pixel_mode == FT_PIXEL_MODE_MONO;
        if (!mono && bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
            FT_Bitmap_Done(glyph_Library(), &converted);
            return false;
        }
        // A glyph may come with a size but without pixels: it inks nothing.
        if (!bitmap->buffer) {
            FT_Bitmap_Done(glyph_Library(), &converted);
            return true;
        }
        // Levels are spread over 0 to 255: with 4 grays, value 2 gives 2 * 255 / 3 = 170, and a
        // mono bit gives 0 or 255. At least 2 grays keeps the divisor from being 0.
        const unsigned grays = mono ? 2 : std::max<unsigned>(bitmap->num_grays, 2);
        const std::int64_t pitch = bitmap->pitch;
        // Only the part of the bitmap over the canvas is visited.
        const std::int64_t firstRow = std::max<std::int64_t>(0, -top);
        const std::int64_t endRow = std::min<std::int64_t>(bitmap->rows, std::int64_t{canvas.height} - top);
        // With left -3, a bitmap 10 wide and a canvas 5 wide, columns 3 to 7 are visited and land
        // on 0 to 4. A glyph wholly outside yields an empty range and still succeeds.
        const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
        const std::int64_t endColumn = std::min<std::int64_t>(bitmap->width, std::int64_t{canvas.width} - left);
        for (std::int64_t row = firstRow; row < endRow; ++row) {
            const std::int64_t cy = top + row;
            // A negative pitch stores the rows bottom first.
            const unsigned char* line =
                bitmap->buffer + (pitch >= 0 ? row * pitch : (std::int64_t{bitmap->rows} - 1 - row) * -pitch);
            std::uint8_t* out = canvas.pixels + static_cast<std::size_t>(cy) * canvas.pitch;
            for (std::int64_t column = firstColumn; column < endColumn; ++column) {
                const std::int64_t cx = left + column;
                // Mono pixels are packed with the leftmost in the highest bit: column 10 is bit 5
                // of byte 1.
                unsigned value = mono ? ((line[column >> 3] >> (7 - (column & 7))) & 1u) : line[column];
                value = std::min(value, grays - 1) * 255u / (grays - 1);
                // Keeps the stronger ink, so a glyph overlapping its neighbour does not erase it.
                out[cx] = std::max<std::uint8_t>(out[cx], static_cast<std::uint8_t>(value));
            }
        }
        FT_Bitmap_Done(glyph_Library(), &converted);
        return true;
    }

    FT_Face face_;
    GlyphFontMetrics metrics_;
    FT_Int32 loadFlags_ = FT_LOAD_DEFAULT;
    bool embolden_ = false;
    bool oblique_ = false;
};

}  // namespace

std::unique_ptr<IGlyphFont> glyph_MakeFont(FT_Face face, const GlyphFontRequest& request) {
    if (!face) return nullptr;
    // The font owns the face before Size runs, so the early return below closes it.
    auto font = std::make_unique<CFreeTypeFont>(face);
    if (!font->Size(request)) return nullptr;
    return font;
}
