// The glyph texture: every glyph drawn alone into a coverage buffer and
// copied, as 4-bit alpha over white, into its place in an A4R4G4B4 image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "platform/glyphs/glyph_seam.h"
#include "render/image/pixel_format.h"
#include "render/image/texture_image.h"
#include "render/text/glyph_services.h"
#include "render/text/glyph_set.h"

namespace {

// White with no alpha.
constexpr std::uint16_t kEmptyTexel = 0x0FFF;

void PutTexel(std::uint8_t* texel, std::uint16_t value) {
    texel[0] = static_cast<std::uint8_t>(value & 0xFF);
    texel[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

bool CGlyphSet::BuildTexture(IGlyphFont& font) {
    std::int32_t largestWidth = 0;
    std::int32_t largestHeight = 0;
    for (std::uint32_t i = 0; i < count_; ++i) {
        largestWidth = std::max(largestWidth, records_[i].Width());
        largestHeight = std::max(largestHeight, records_[i].Height());
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!r_ComputeGlyphTextureSize(count_, largestHeight, records_, kGlyphSpacing, &width, &height)) return false;
    CTextureImage image;
    if (!image.Create(CPixelFormat::GetA4R4G4B4(), width, height, 1) ||
        !FillTexture(font, image, width, height, largestWidth, largestHeight)) {
        return false;
    }
    texture_ = r_CreateGlyphTexture(image);
    return texture_ != nullptr;
}

bool CGlyphSet::FillTexture(IGlyphFont& font, CTextureImage& image, std::uint32_t width, std::uint32_t height,
                            std::int32_t scratchWidth, std::int32_t scratchHeight) {
    // The scratch buffer holds the largest glyph box measured, whatever the
    // font's own widest character and cell say: an overhang or an accent
    // above the ascent makes a box larger than both.
    const std::size_t scratchBytes = std::size_t(scratchWidth) * std::size_t(scratchHeight);
    const std::unique_ptr<std::uint8_t, QVHeapDeleter> scratch(static_cast<std::uint8_t*>(mem_Alloc(scratchBytes)));
    if (!scratch) return false;
    const GlyphCanvas canvas{scratch.get(), static_cast<std::uint32_t>(scratchWidth),
                             static_cast<std::uint32_t>(scratchHeight), static_cast<std::uint32_t>(scratchWidth)};

    std::uint32_t lockedWidth = 0, lockedHeight = 0, pitch = 0;
    std::uint8_t* texels = nullptr;
    if (!image.LockSurface(0, 0, &lockedWidth, &lockedHeight, &pitch, &texels)) return false;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) PutTexel(texels + std::size_t{y} * pitch + 2 * x, kEmptyTexel);
    }

    const std::int64_t rowHeight = std::int64_t{scratchHeight} + kGlyphSpacing;
    std::int64_t penX = 0;
    std::int64_t penY = 0;
    bool drawn = true;
    for (std::uint32_t i = 0; i < count_ && drawn; ++i) {
        GlyphRecord& record = records_[i];
        const std::int32_t glyphWidth = std::max(record.Width(), 0);
        const std::int32_t glyphHeight = std::max(record.Height(), 0);
        if (penX + glyphWidth + kGlyphSpacing >= width) {
            penX = 0;
            penY += rowHeight;
        }
        // Placed as the size was computed; a glyph outside the image is a
        // fault of that computation, never a write past the image.
        if (penX + 1 + glyphWidth > width || penY + 1 + glyphHeight > height) {
            drawn = false;
            break;
        }
        std::memset(scratch.get(), 0, scratchBytes);
        // The black box lands at the buffer's origin.
        if (!font.DrawGlyph(static_cast<char16_t>(record.character), -record.left, -record.top, canvas)) {
            drawn = false;
            break;
        }
        for (std::int32_t row = 0; row < glyphHeight; ++row) {
            std::uint8_t* out = texels + std::size_t(penY + 1 + row) * pitch + 2 * std::size_t(penX + 1);
            const std::uint8_t* coverage = scratch.get() + std::size_t(row) * std::size_t(scratchWidth);
            for (std::int32_t column = 0; column < glyphWidth; ++column) {
                PutTexel(out + 2 * std::size_t(column),
                         static_cast<std::uint16_t>(kEmptyTexel | r_GlyphAlpha(coverage[column]) << 12));
            }
        }
        record.u = static_cast<float>(penX + 1) / static_cast<float>(width);
        record.v = static_cast<float>(penY + 1) / static_cast<float>(height);
        record.textureWidth = (static_cast<float>(glyphWidth) + 0.5f) / static_cast<float>(width);
        record.textureHeight = (static_cast<float>(glyphHeight) + 0.5f) / static_cast<float>(height);
        penX += glyphWidth + kGlyphSpacing;
    }
    image.UnlockSurface(0, 0);
    return drawn;
}
