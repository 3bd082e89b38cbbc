/*
 * Encodes cursor images into a file, and supplies test images together with the pixels a reader
 * should decode from them. cursor_WriteFile checks each image with Fits, encodes it with Bitmap,
 * then writes the directory and the bitmaps behind it. cursor_MakeTestImage and
 * cursor_ExpectedPixels work on the same image description, so a test can write an image, read it
 * back and compare.
 */
#include "tools/cursor/cursor_writer.h"

namespace {

constexpr std::uint32_t kMaxSide = 256;
constexpr std::uint32_t kHeaderBytes = 40;

void U8(std::vector<std::uint8_t>& out, std::uint32_t value) { out.push_back(static_cast<std::uint8_t>(value)); }
void U16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    U8(out, value & 0xFF);
    U8(out, (value >> 8) & 0xFF);
}
void U32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    U16(out, value & 0xFFFF);
    U16(out, value >> 16);
}

// Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 *
// 4 = 16 bytes.
std::uint32_t RowBytes(std::uint32_t width, std::uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// Bitmap indexes pixels and mask without checks of its own, so this must pass first.
bool Fits(const CursorFileImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) return false;
    if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24 && image.bits != 32) return false;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    if (image.pixels.size() != count || image.mask.size() != count) return false;
    // Deeper images hold colours directly, so a palette is refused and there are no indices to
    // check.
    if (image.bits > 8) return image.palette.empty();
    if (image.palette.empty() || image.palette.size() > (1u << image.bits)) return false;
    for (const std::uint32_t index : image.pixels) {
        if (index >= image.palette.size()) return false;
    }
    return true;
}

std::vector<std::uint8_t> Bitmap(const CursorFileImage& image) {
    std::vector<std::uint8_t> out;
    const std::uint32_t pixelStride = RowBytes(image.width, image.bits);
    const std::uint32_t maskStride = RowBytes(image.width, 1);
    U32(out, kHeaderBytes);
    U32(out, image.width);
    // The doubled height is how the format announces the mask, so a 32-pixel-high image has 64
    // here.
    U32(out, image.height * 2);  // the image and its mask
    U16(out, 1);
    U16(out, image.bits);
    U32(out, 0);  // uncompressed
    U32(out, (pixelStride + maskStride) * image.height);
    U32(out, 0);
    U32(out, 0);
    // Zero above 8 bits, where Fits allows no palette.
    U32(out, static_cast<std::uint32_t>(image.palette.size()));
    U32(out, 0);
    // Entries are stored blue, green, red and a zero byte.
    for (const std::uint32_t colour : image.palette) {
        U8(out, colour & 0xFF);
        U8(out, (colour >> 8) & 0xFF);
        U8(out, (colour >> 16) & 0xFF);
        U8(out, 0);
    }
    // The file holds the bottom row first while pixels holds the top row first. The
    // test-then-decrement visits height - 1 down to 0 without the unsigned counter wrapping inside
    // the loop.
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::vector<std::uint8_t> line(pixelStride, 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint32_t value = image.pixels[static_cast<std::size_t>(row) * image.width + x];
            switch (image.bits) {
            // The leftmost pixel takes the highest bit: x = 9 lands in byte 1, bit 6.
            case 1: line[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8)); break;
            // Two pixels share a byte, the even x in the high half.
            case 4: line[x / 2] |= static_cast<std::uint8_t>((value & 0xF) << (x % 2 == 0 ? 4 : 0)); break;
            case 8: line[x] = static_cast<std::uint8_t>(value); break;
            case 24:
                line[x * 3] = value & 0xFF;
                line[x * 3 + 1] = (value >> 8) & 0xFF;
                line[x * 3 + 2] = (value >> 16) & 0xFF;
                break;
            // Only 32 bits gets here, since Fits has refused other depths. Low byte first gives
            // blue, green, red, alpha.
            default:
                for (std::uint32_t b = 0; b < 4; ++b) line[x * 4 + b] = (value >> (8 * b)) & 0xFF;
                break;
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    // The mask has the same bottom-up order and 4-byte row padding; a set bit marks a transparent
    // pixel.
    for (std::uint32_t row = image.height; row-- > 0;) {
        std::vector<std::uint8_t> line(maskStride, 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.mask[static_cast<std::size_t>(row) * image.width + x]) {
                line[x / 8] |= static_cast<std::uint8_t>(1u << (7 - x % 8));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> cursor_WriteFile(const std::vector<CursorFileImage>& images) {
    // The directory's image count is a 16-bit field.
    if (images.empty() || images.size() > 0xFFFF) return {};
    // All bitmaps are encoded before the directory is written, because its entries need their
    // sizes and offsets. One unfit image makes the whole result empty.
    std::vector<std::vector<std::uint8_t>> bitmaps;
    for (const CursorFileImage& image : images) {
        if (!Fits(image)) return {};
        bitmaps.push_back(Bitmap(image));
    }
    std::vector<std::uint8_t> out;
    U16(out, 0);
    U16(out, 2);  // a cursor, not an icon
    U16(out, static_cast<std::uint32_t>(images.size()));
    // Data starts after the 6-byte header and a 16-byte entry per image: with two images the first
    // bitmap is at 38, the second at 38 plus the first one's size.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const CursorFileImage& image = images[i];
        U8(out, image.width % kMaxSide);  // 256 is written as 0
        U8(out, image.height % kMaxSide);
        // A full 256-entry palette does not fit the byte and becomes 0; the bitmap header carries
        // the exact count.
        U8(out, image.bits <= 8 ? static_cast<std::uint32_t>(image.palette.size()) % 256 : 0);
        U8(out, 0);
        // In a cursor these two fields hold the hot spot; an icon keeps its planes and bit depth
        // there.
        U16(out, image.hotX);
        U16(out, image.hotY);
        U32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
        U32(out, offset);
        offset += static_cast<std::uint32_t>(bitmaps[i].size());
    }
    for (const std::vector<std::uint8_t>& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

// The same arguments give the same image, as the pattern comes from seed arithmetic that wraps at
// 32 bits.
CursorFileImage cursor_MakeTestImage(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                     std::uint32_t seed) {
    CursorFileImage image;
    image.width = width;
    image.height = height;
    image.hotX = width / 3;
    image.hotY = height / 4;
    image.bits = bits;
    if (bits <= 8) {
        const std::uint32_t entries = 1u << bits;
        for (std::uint32_t i = 0; i < entries; ++i) image.palette.push_back((i * 0x3A5F17u + seed * 0x10101u) & 0xFFFFFF);
    }
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            if (bits <= 8) {
                // The modulo keeps the index inside the palette, which Fits requires.
                image.pixels.push_back((state >> 16) % image.palette.size());
            } else if (bits == 24) {
                image.pixels.push_back(state & 0xFFFFFF);
            } else {
                // Some pixels half transparent; the alpha decides, not the mask.
                image.pixels.push_back(((x + y) % 3 == 0 ? 0x80000000u : 0xFF000000u) | (state & 0xFFFFFF));
            }
            // The top-right corner is see-through.
            image.mask.push_back(x > width / 2 && y < height / 2 ? 1 : 0);
        }
    }
    return image;
}

// Expects an image that Fits would accept: mask entries and palette indices are used unchecked.
std::vector<std::uint32_t> cursor_ExpectedPixels(const CursorFileImage& image) {
    bool anyAlpha = false;
    // A 32-bit image whose alpha bytes are all zero is treated as having no alpha, so its mask
    // decides instead. A single non-zero alpha switches the whole image to its own alpha.
    if (image.bits == 32) {
        for (const std::uint32_t pixel : image.pixels) anyAlpha = anyAlpha || (pixel >> 24) != 0;
    }
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const bool transparent = image.mask[i] != 0;
        std::uint32_t argb = 0;
        if (image.bits <= 8) {
            argb = (transparent ? 0u : 0xFF000000u) | (image.palette[image.pixels[i]] & 0xFFFFFF);
        } else if (image.bits == 24 || !anyAlpha) {
            argb = (transparent ? 0u : 0xFF000000u) | (image.pixels[i] & 0xFFFFFF);
        } else {
            argb = image.pixels[i];
        }
        // A fully transparent pixel loses its colour too: 0x00123456 becomes 0.
        expected.push_back((argb >> 24) == 0 ? 0 : argb);
    }
    return expected;
}
