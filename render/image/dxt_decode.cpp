/*
 * Turns compressed 4x4 blocks back into 32-bit texels with alpha in the top byte, then red, green
 * and blue. r_DecodeBlocks walks an image block by block, has r_DecodeBlock expand each into 16
 * texels and copies out those inside the image. A block is decoded by building a small palette
 * from its two endpoints and looking up a packed index per texel. The palette builders use the
 * same rounding as the encoder's scoring, so a change to one side has to be made on the other.
 */
#include "render/image/dxt_decode.h"

#include <cstring>

#include "render/image/dxt_single_colour.h"

namespace {

std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The palette GPUs sample and the encoder fits against: endpoints
// expanded by repeating their top bits, interpolants rounded.
std::uint32_t Expand565(std::uint16_t colour) {
    const std::uint32_t red = static_cast<std::uint32_t>(r_ExpandBits((colour >> 11) & 31, 5));
    const std::uint32_t green = static_cast<std::uint32_t>(r_ExpandBits((colour >> 5) & 63, 6));
    const std::uint32_t blue = static_cast<std::uint32_t>(r_ExpandBits(colour & 31, 5));
    return red << 16 | green << 8 | blue;
}

std::uint32_t Channel(std::uint32_t colour, int shift) { return (colour >> shift) & 0xFFu; }

// Channels are blended one at a time, so no carry spills into a neighbour; the top byte stays
// zero. Weights 2 and 1 with divisor 3 and rounding 1 turn 0 and 255 into 256 / 3 = 85.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t weightA, std::uint32_t weightB,
                  std::uint32_t divisor, std::uint32_t rounding) {
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        result |= (weightA * Channel(a, shift) + weightB * Channel(b, shift) + rounding) / divisor << shift;
    }
    return result;
}

// 48 bits of 3-bit indices after the two endpoints.
void DecodeAlphaIndices(const std::uint8_t* block, std::uint8_t values[16]) {
    std::uint8_t palette[8];
    r_BuildAlphaPalette(block[0], block[1], palette);
    std::uint64_t bits = 0;
    // Indices cross byte borders, texel 2 using bits 6 to 8, so the six bytes are joined into one
    // integer first.
    for (int byte = 0; byte < 6; ++byte) bits |= std::uint64_t{block[2 + byte]} << (8 * byte);
    for (int texel = 0; texel < 16; ++texel) values[texel] = palette[(bits >> (3 * texel)) & 7u];
}

}  // namespace

void r_BuildAlphaPalette(std::uint8_t a0, std::uint8_t a1, std::uint8_t palette[8]) {
    palette[0] = a0;
    palette[1] = a1;
    // Rounded levels, as the encoder fits them.
    if (a0 > a1) {
        for (int step = 1; step <= 6; ++step) {
            palette[1 + step] = static_cast<std::uint8_t>((3 + (7 - step) * a0 + step * a1) / 7);
        }
    } else {
        for (int step = 1; step <= 4; ++step) {
            palette[1 + step] = static_cast<std::uint8_t>((2 + (5 - step) * a0 + step * a1) / 5);
        }
        palette[6] = 0;
        palette[7] = 255;
    }
}

void r_BuildColourPalette(std::uint16_t c0, std::uint16_t c1, PixelKind kind, std::uint32_t palette[4]) {
    const std::uint32_t e0 = Expand565(c0);
    const std::uint32_t e1 = Expand565(c1);
    // The other kinds leave the top byte zero so that r_DecodeBlock can OR their separately stored
    // alpha into it.
    const std::uint32_t alpha = kind == PixelKind::DXT1 ? 0xFF000000u : 0;
    palette[0] = e0 | alpha;
    palette[1] = e1 | alpha;
    // Only DXT1 lets the endpoint order choose the three-colour form, whose last entry is
    // transparent black.
    if (c0 > c1 || kind != PixelKind::DXT1) {
        palette[2] = Mix(e0, e1, 2, 1, 3, 1) | alpha;
        palette[3] = Mix(e0, e1, 1, 2, 3, 1) | alpha;
    } else {
        palette[2] = Mix(e0, e1, 1, 1, 2, 0) | alpha;
        palette[3] = 0;
    }
}

void r_DecodeBlock(PixelKind kind, const std::uint8_t* block, std::uint32_t texels[16]) {
    if (kind == PixelKind::DXN) {
        std::uint8_t red[16], green[16];
        DecodeAlphaIndices(block, red);
        DecodeAlphaIndices(block + 8, green);
        // The two channels land in red and green; blue and alpha are zero.
        for (int texel = 0; texel < 16; ++texel) texels[texel] = std::uint32_t{red[texel]} << 16 | green[texel] << 8;
        return;
    }
    // DXT3 and DXT5 blocks store 8 bytes of alpha ahead of the colour half.
    const std::uint8_t* const colour = kind == PixelKind::DXT1 ? block : block + 8;
    std::uint32_t palette[4];
    r_BuildColourPalette(ReadU16(colour), ReadU16(colour + 2), kind, palette);
    const std::uint32_t indices = colour[4] | colour[5] << 8 | colour[6] << 16 | std::uint32_t{colour[7]} << 24;
    for (int texel = 0; texel < 16; ++texel) texels[texel] = palette[(indices >> (2 * texel)) & 3u];
    if (kind == PixelKind::DXT3) {
        for (int row = 0; row < 4; ++row) {
            const std::uint16_t alphas = ReadU16(block + 2 * row);
            for (int column = 0; column < 4; ++column) {
                // Multiplying by 0x11 repeats the four bits, so 15 becomes 255 and 8 becomes 136.
                const std::uint32_t alpha = ((alphas >> (4 * column)) & 15u) * 0x11u;
                texels[row * 4 + column] |= alpha << 24;
            }
        }
    } else if (kind == PixelKind::DXT5) {
        std::uint8_t alphas[16];
        DecodeAlphaIndices(block, alphas);
        for (int texel = 0; texel < 16; ++texel) texels[texel] |= std::uint32_t{alphas[texel]} << 24;
    }
}

// Returns false for an uncompressed format before writing anything. sourcePitch counts bytes per
// row of blocks, destinationPitch bytes per row of texels.
bool r_DecodeBlocks(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                    const std::uint8_t* source, std::uint32_t sourcePitch, std::uint8_t* destination,
                    std::uint32_t destinationPitch) {
    if (!sourceFormat.IsCompressed()) return false;
    const std::uint32_t blockBytes = sourceFormat.GetBlockBytes();
    for (std::uint32_t blockY = 0; blockY < height; blockY += 4) {
        const std::uint8_t* block = source + std::uint64_t{blockY / 4} * sourcePitch;
        for (std::uint32_t blockX = 0; blockX < width; blockX += 4, block += blockBytes) {
            std::uint32_t texels[16];
            r_DecodeBlock(sourceFormat.GetKind(), block, texels);
            // Blocks at the right and bottom edges may reach past the image. At width 6 the second
            // block supplies two columns, and the rest is dropped.
            const std::uint32_t rows = height - blockY < 4 ? height - blockY : 4;
            const std::uint32_t columns = width - blockX < 4 ? width - blockX : 4;
            for (std::uint32_t row = 0; row < rows; ++row) {
                std::uint8_t* out = destination + std::uint64_t{blockY + row} * destinationPitch + std::uint64_t{blockX} * 4;
                for (std::uint32_t column = 0; column < columns; ++column) {
                    const std::uint32_t texel = texels[row * 4 + column];
                    // Copying bytes puts no alignment demand on the destination or its pitch.
                    std::memcpy(out + column * 4, &texel, 4);
                }
            }
        }
    }
    return true;
}
