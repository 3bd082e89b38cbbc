/*
 * Compresses a level of 32-bit pixels one 4 x 4 block at a time. r_EncodeBlocks checks the format
 * pair and picks a level encoder; the shared level walk gathers the texels of each block and hands
 * them to a block encoder, which separates the channels and leaves the fitting to the alpha and
 * colour fit functions. This code keeps no state from one block to the next.
 */
#include "render/image/dxt_encode.h"

#include <cstring>

#include "render/image/dxt_alpha_fit.h"
#include "render/image/dxt_colour_fit.h"

namespace {

// The 4 x 4 block at (x, y); texels beyond the level repeat its last
// column and row, so partial blocks encode like their visible part.
void GatherBlock(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint32_t x, std::uint32_t y, std::uint32_t texels[16]) {
    for (std::uint32_t row = 0; row < 4; ++row) {
        // The clamp keeps reads inside the level: with height 6 and y = 4 the rows read are 4, 5,
        // 5, 5. height - 1 cannot wrap here, because EncodeLevel does not enter its loops for a
        // level of height or width 0.
        const std::uint32_t sy = y + row < height ? y + row : height - 1;
        for (std::uint32_t column = 0; column < 4; ++column) {
            const std::uint32_t sx = x + column < width ? x + column : width - 1;
            std::memcpy(&texels[row * 4 + column], source + std::uint64_t{sy} * sourcePitch + std::uint64_t{sx} * 4, 4);
        }
    }
}

// destination moves on by one block per step with no gap at the end of a row, so the output is
// tightly packed: a 6 x 5 level gives 2 x 2 blocks, 32 bytes at 8 bytes each. blockBytes must
// equal what encode writes.
template <typename EncodeBlock>
void EncodeLevel(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint8_t* destination, std::uint32_t blockBytes, EncodeBlock&& encode) {
    for (std::uint32_t y = 0; y < height; y += 4) {
        for (std::uint32_t x = 0; x < width; x += 4, destination += blockBytes) {
            std::uint32_t texels[16];
            GatherBlock(width, height, source, sourcePitch, x, y, texels);
            encode(texels, destination);
        }
    }
}

}  // namespace

void r_EncodeDXNBlock(const std::uint32_t texels[16], std::uint8_t block[16]) {
    std::uint8_t red[16], green[16];
    for (int texel = 0; texel < 16; ++texel) {
        // The casts keep the low 8 bits after the shift: 0xFF8040C0 gives red 0x80 and green 0x40.
        // Blue and alpha are dropped.
        red[texel] = static_cast<std::uint8_t>(texels[texel] >> 16);
        green[texel] = static_cast<std::uint8_t>(texels[texel] >> 8);
    }
    r_EncodeMinMaxAlphaBlock(red, block);
    r_EncodeMinMaxAlphaBlock(green, block + 8);
}

// Without alpha the result is a lone 8-byte colour block. In the other modes the alpha block comes
// first and the colour block follows at offset 8, so block must have room for 16 bytes.
void r_EncodeDXTBlock(const std::uint32_t texels[16], DXTAlphaMode alphaMode, std::uint8_t* block) {
    if (alphaMode == DXTAlphaMode::None) {
        r_EncodeColourBlock(texels, true, block);
        return;
    }
    std::uint8_t alphas[16];
    for (int texel = 0; texel < 16; ++texel) alphas[texel] = static_cast<std::uint8_t>(texels[texel] >> 24);
    if (alphaMode == DXTAlphaMode::Explicit) {
        r_EncodeExplicitAlphaBlock(alphas, block);
    } else {
        r_EncodeInterpolatedAlphaBlock(alphas, block);
    }
    r_EncodeColourBlock(texels, false, block + 8);
}

void r_EncodeDXN(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint8_t* destination) {
    EncodeLevel(width, height, source, sourcePitch, destination, 16,
                [](const std::uint32_t* texels, std::uint8_t* block) { r_EncodeDXNBlock(texels, block); });
}

void r_EncodeDXT(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                 std::uint8_t* destination, DXTAlphaMode alphaMode) {
    // The step has to agree with the sizes r_EncodeDXTBlock writes for the same mode.
    EncodeLevel(width, height, source, sourcePitch, destination, alphaMode == DXTAlphaMode::None ? 8 : 16,
                [alphaMode](const std::uint32_t* texels, std::uint8_t* block) {
                    r_EncodeDXTBlock(texels, alphaMode, block);
                });
}

bool r_EncodeBlocks(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                    const std::uint8_t* source, std::uint32_t sourcePitch, const CPixelFormat& destinationFormat,
                    std::uint8_t* destination) {
    // Nothing is converted here; r_ConvertPixels brings other sources to A8R8G8B8 before it calls
    // this.
    if (!(sourceFormat == CPixelFormat::GetA8R8G8B8())) return false;
    switch (destinationFormat.GetKind()) {
        case PixelKind::DXN: r_EncodeDXN(width, height, source, sourcePitch, destination); return true;
        case PixelKind::DXT1: r_EncodeDXT(width, height, source, sourcePitch, destination, DXTAlphaMode::None); return true;
        case PixelKind::DXT3:
            r_EncodeDXT(width, height, source, sourcePitch, destination, DXTAlphaMode::Explicit);
            return true;
        case PixelKind::DXT5:
            r_EncodeDXT(width, height, source, sourcePitch, destination, DXTAlphaMode::Interpolated);
            return true;
        case PixelKind::Uncompressed: break;
    }
    return false;
}
