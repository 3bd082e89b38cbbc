/*
 * Decodes a cursor file from memory into an image of 32-bit ARGB pixels, top row first, with its
 * hot spot. The directory's first entry leads to a bitmap, whose header is checked and whose
 * palette, pixels and mask are located before a pixel is read; decoding then relies on those
 * bounds. Each stage stops at its first problem with a short reason, and the caller's image is
 * written only once everything has succeeded.
 */
#include "client/input/cursor_file.h"

#include <cstring>
#include <utility>

#include "core/base/le_fields.h"

namespace {

constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
constexpr std::uint16_t kCursorType = 2;
constexpr std::uint32_t kBitmapHeaderBytes = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kMaxPaletteEntries = 256;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint16_t U16(const std::uint8_t* p) { return le_DecodeU16(p); }
std::uint32_t U32(const std::uint8_t* p) { return le_DecodeU32(p); }
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(le_DecodeU32(p)); }

// The result is false in each case, so a check can refuse and return in one statement; the reason
// is optional.
bool Refuse(const char** why, const char* reason) {
    if (why) *why = reason;
    return false;
}

// Pointers into the caller's bytes, not copies: valid only while the file data stays in place.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // of the image, without its mask
    std::uint32_t bits = 0;
    const std::uint8_t* palette = nullptr;
    std::uint32_t paletteEntries = 0;
    const std::uint8_t* pixels = nullptr;  // bottom row first
    const std::uint8_t* mask = nullptr;
    std::uint64_t pixelStride = 0;
    std::uint64_t maskStride = 0;
};

// Rows are padded to whole groups of 4 bytes. A row of 5 pixels at 24 bits is 120 bits, which
// gives 16 bytes; a mask row of 33 pixels takes 8.
std::uint64_t RowBytes(std::uint64_t width, std::uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// The header and the extent of the image's parts, all inside [image, image + bytes).
bool ReadBitmap(const std::uint8_t* image, std::uint32_t bytes, Bitmap* bitmap, const char** why) {
    // Tested first, since a PNG has no bitmap header and its opening bytes would be misread as a
    // header size.
    if (bytes >= sizeof(kPngSignature) && std::memcmp(image, kPngSignature, sizeof(kPngSignature)) == 0) {
        return Refuse(why, "compressed (PNG) images are not supported");
    }
    if (bytes < kBitmapHeaderBytes) return Refuse(why, "the image header is cut short");
    const std::uint32_t headerBytes = U32(image);
    // A header longer than 40 bytes is accepted; the palette is looked for after its stated
    // length, which passes over the extra fields.
    if (headerBytes < kBitmapHeaderBytes || headerBytes > bytes) return Refuse(why, "unknown image header");
    const std::int32_t width = I32(image + 4);
    const std::int32_t height = I32(image + 8);
    const std::uint16_t planes = U16(image + 12);
    const std::uint16_t bits = U16(image + 14);
    const std::uint32_t compression = U32(image + 16);
    const std::uint32_t coloursUsed = U32(image + 32);
    if (compression != kUncompressed) return Refuse(why, "compressed images are not supported");
    if (planes != 1) return Refuse(why, "the image has more than one plane");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return Refuse(why, "unsupported colour depth");
    }
    // The sign is tested before the cast, which would turn a negative width into a huge one.
    if (width < 1 || static_cast<std::uint32_t>(width) > kCursorMaxSide) return Refuse(why, "bad image width");
    // The height counts the image and its mask.
    if (height < 2 || height % 2 != 0 || static_cast<std::uint32_t>(height / 2) > kCursorMaxSide) {
        return Refuse(why, "bad image height");
    }
    bitmap->width = static_cast<std::uint32_t>(width);
    // A stored height of 64 means 32 rows of image and 32 of mask.
    bitmap->height = static_cast<std::uint32_t>(height / 2);
    bitmap->bits = bits;
    // The most colours the depth can name, 16 for 4 bits; deeper images get a fixed ceiling.
    const std::uint32_t depthEntries = bits <= 8 ? (1u << bits) : kMaxPaletteEntries;
    // A count of 0 means a full palette at 8 bits or fewer, so 4 bits gives 16 entries, but no
    // palette at 24 or 32 bits.
    const std::uint32_t entries = bits <= 8 && coloursUsed == 0 ? depthEntries : coloursUsed;
    if (entries > depthEntries) return Refuse(why, "bad palette size");
    // Deeper images may carry a palette nobody uses; it is passed over.
    bitmap->paletteEntries = bits <= 8 ? entries : 0;
    bitmap->pixelStride = RowBytes(bitmap->width, bits);
    bitmap->maskStride = RowBytes(bitmap->width, 1);
    const std::uint64_t paletteBytes = static_cast<std::uint64_t>(entries) * 4;
    // Added up in 64 bits so it cannot wrap. A 32 by 32 image at 4 bits with a 40-byte header and
    // 16 colours needs 40 + 64 + (16 + 4) * 32 = 744 bytes.
    const std::uint64_t need = headerBytes + paletteBytes + (bitmap->pixelStride + bitmap->maskStride) * bitmap->height;
    if (need > bytes) return Refuse(why, "the pixels are cut short");
    bitmap->palette = image + headerBytes;
    bitmap->pixels = bitmap->palette + paletteBytes;
    // The mask follows the pixels directly; the size check above covers its last row too.
    bitmap->mask = bitmap->pixels + bitmap->pixelStride * bitmap->height;
    return true;
}

// Colours are stored blue first: alpha 0xFF with the bytes 0x10, 0x20, 0x30 gives 0xFF302010.
std::uint32_t Argb(std::uint32_t alpha, const std::uint8_t* bgr) {
    return (alpha << 24) | (static_cast<std::uint32_t>(bgr[2]) << 16) | (static_cast<std::uint32_t>(bgr[1]) << 8) |
           bgr[0];
}

// The leftmost pixel sits in the highest bits: at 4 bits the byte 0xA3 holds index 0xA and then 3.
std::uint32_t PaletteIndex(const std::uint8_t* row, std::uint32_t x, std::uint32_t bits) {
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 0x1;
    case 4: return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
    default: return row[x];
    }
}

bool Decode(const Bitmap& bitmap, std::vector<std::uint32_t>* pixels, const char** why) {
    pixels->assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 0);
    bool anyAlpha = false;
    // Some 32-bit images leave their alpha bytes at zero. Taken literally they would be invisible,
    // so one non-zero alpha anywhere makes alpha count for the whole image, and otherwise the mask
    // decides.
    if (bitmap.bits == 32) {
        for (std::uint32_t y = 0; y < bitmap.height && !anyAlpha; ++y) {
            const std::uint8_t* row = bitmap.pixels + bitmap.pixelStride * y;
            for (std::uint32_t x = 0; x < bitmap.width; ++x) anyAlpha = anyAlpha || row[x * 4 + 3] != 0;
        }
    }
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        // Rows are stored bottom first.
        const std::uint32_t stored = bitmap.height - 1 - y;
        const std::uint8_t* row = bitmap.pixels + bitmap.pixelStride * stored;
        const std::uint8_t* maskRow = bitmap.mask + bitmap.maskStride * stored;
        for (std::uint32_t x = 0; x < bitmap.width; ++x) {
            // A set mask bit means that the pixel is see-through.
            const bool transparent = ((maskRow[x / 8] >> (7 - x % 8)) & 0x1) != 0;
            std::uint32_t argb = 0;
            if (bitmap.bits == 32) {
                const std::uint8_t* bgra = row + x * 4;
                argb = Argb(anyAlpha ? bgra[3] : (transparent ? 0 : 0xFF), bgra);
            } else if (bitmap.bits == 24) {
                argb = Argb(transparent ? 0 : 0xFF, row + x * 3);
            } else {
                const std::uint32_t index = PaletteIndex(row, x, bitmap.bits);
                // A palette may be shorter than its depth allows: with 10 colours at 8 bits, index
                // 10 would read past the palette into the pixels.
                if (index >= bitmap.paletteEntries) return Refuse(why, "a pixel names no palette colour");
                argb = Argb(transparent ? 0 : 0xFF, bitmap.palette + index * 4);
            }
            // A fully transparent pixel drops its colour and becomes plain 0.
            if ((argb >> 24) == 0) argb = 0;
            (*pixels)[static_cast<std::size_t>(y) * bitmap.width + x] = argb;
        }
    }
    return true;
}

}  // namespace

// Only the first image of the file is used, however many the directory lists. The reason is null
// after success.
bool cursor_ReadFile(const std::uint8_t* data, std::size_t size, CursorImage* image, const char** why) {
    if (why) *why = nullptr;
    if (!data || !image) return Refuse(why, "nothing to read");
    if (size < kDirectoryHeaderBytes) return Refuse(why, "the directory header is cut short");
    if (U16(data) != 0 || U16(data + 2) != kCursorType) return Refuse(why, "not a cursor file");
    const std::uint16_t count = U16(data + 4);
    if (count == 0) return Refuse(why, "the file holds no image");
    // The whole directory must be present, although one entry is read: two entries need 6 + 32 =
    // 38 bytes.
    if (kDirectoryHeaderBytes + kDirectoryEntryBytes * static_cast<std::size_t>(count) > size) {
        return Refuse(why, "the directory is cut short");
    }
    const std::uint8_t* const entry = data + kDirectoryHeaderBytes;
    // In a cursor's entry these two fields hold the hot spot, counted from the image's top left.
    const std::uint32_t hotX = U16(entry + 4);
    const std::uint32_t hotY = U16(entry + 6);
    const std::uint32_t bytes = U32(entry + 8);
    const std::uint32_t offset = U32(entry + 12);
    // Widened before adding, as an offset near the 32-bit limit would otherwise wrap and pass the
    // test.
    if (static_cast<std::uint64_t>(offset) + bytes > size) return Refuse(why, "the image lies outside the file");

    Bitmap bitmap;
    if (!ReadBitmap(data + offset, bytes, &bitmap, why)) return false;
    // Compared with the size from the bitmap header, which is the size that gets decoded, not with
    // the one in the directory entry.
    if (hotX >= bitmap.width || hotY >= bitmap.height) return Refuse(why, "the hot spot lies outside the image");
    // Decoded into a local image, so a bad pixel halfway leaves the caller's image untouched.
    CursorImage read;
    if (!Decode(bitmap, &read.pixels, why)) return false;
    read.width = bitmap.width;
    read.height = bitmap.height;
    read.hotX = hotX;
    read.hotY = hotY;
    *image = std::move(read);
    return true;
}
