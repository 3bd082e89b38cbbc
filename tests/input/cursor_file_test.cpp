// The cursor-file reader: every depth the writer writes reads back as the
// colours it meant, and damaged, cut or unsupported files are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/input/cursor_file.h"
#include "tools/cursor/cursor_writer.h"

namespace {

// Checks the reader against files made in memory by the writer, with no disk involved. The
// expected pixels come from the writer's own helper, so a round trip compares two separate pieces
// of code. The refusal tests start from a good file, change or cut its bytes, and look at the
// result, the reason and whether the image was touched. Read wraps the call under test and turns a
// missing reason into an empty string.
bool Read(const std::vector<std::uint8_t>& bytes, CursorImage* image, std::string* why = nullptr) {
    const char* reason = nullptr;
    const bool read = cursor_ReadFile(bytes.data(), bytes.size(), image, &reason);
    if (why) *why = reason ? reason : "";
    return read;
}

// Stores the low byte first, as cursor files do: 257 becomes 01 01 and 40 becomes 28 00. The
// vector is not grown, so both bytes must exist already.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = (value >> 8) & 0xFF;
}
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

TEST(CursorFile, ReadsEveryDepthAndSizeAsWritten) {
    struct Case {
        std::uint32_t width, height, bits;
    };
    // Odd widths exercise the row padding: 7 pixels at 1 bit fill one byte of a four-byte row. 256
    // is the largest side accepted, as 257 is refused further down.
    const Case cases[] = {{1, 1, 1},   {7, 5, 1},   {9, 3, 4},   {32, 32, 4},  {5, 2, 8}, {32, 32, 8},
                          {3, 3, 24},  {31, 17, 24}, {1, 1, 32},  {32, 32, 32}, {256, 256, 32}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        const CursorFileImage written = cursor_MakeTestImage(c.width, c.height, c.bits, seed++);
        // A second image behind the first is not the cursor.
        const std::vector<std::uint8_t> bytes = cursor_WriteFile({written, cursor_MakeTestImage(4, 4, 32, 99)});
        ASSERT_FALSE(bytes.empty());
        CursorImage image;
        std::string why;
        ASSERT_TRUE(Read(bytes, &image, &why)) << why;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hotX, written.hotX);
        EXPECT_EQ(image.hotY, written.hotY);
        EXPECT_EQ(image.pixels, cursor_ExpectedPixels(written));
    }
}

TEST(CursorFile, TakesTheMaskForA32BitImageWithoutAlpha) {
    CursorFileImage written = cursor_MakeTestImage(8, 8, 32, 5);
    // Clears the top byte, the alpha, of each pixel; with no alpha anywhere the reader has to go
    // by the mask.
    for (std::uint32_t& pixel : written.pixels) pixel &= 0xFFFFFF;
    CursorImage image;
    ASSERT_TRUE(Read(cursor_WriteFile({written}), &image));
    EXPECT_EQ(image.pixels, cursor_ExpectedPixels(written));
    // The top-right corner is masked out, the rest opaque.
    EXPECT_EQ(image.pixels[7], 0u);
    // Index 56 is row 7, column 0: the bottom-left corner. Only its alpha is compared.
    EXPECT_EQ(image.pixels[8 * 7] >> 24, 0xFFu);
}

TEST(CursorFile, RefusesAFileCutAtAnyByte) {
    for (const std::uint32_t bits : {1u, 8u, 32u}) {
        const std::vector<std::uint8_t> bytes = cursor_WriteFile({cursor_MakeTestImage(6, 5, bits, bits)});
        CursorImage untouched;
        // A width that this 6 by 5 image cannot give, so a refused read that wrote to the image
        // would show.
        untouched.width = 123;
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
            CursorImage image = untouched;
            EXPECT_FALSE(Read(cut, &image)) << bits << " bits, " << size << " bytes";
            EXPECT_EQ(image.width, 123u);
        }
    }
}

TEST(CursorFile, RefusesDamagedAndUnsupportedFilesWithAReason) {
    const std::vector<std::uint8_t> good = cursor_WriteFile({cursor_MakeTestImage(8, 6, 4, 3)});
    // The single directory entry follows the 6-byte file header and takes 16 bytes, so the image
    // starts at 22. The check below confirms this against the offset stored in the entry.
    constexpr std::size_t kEntry = 6;
    constexpr std::size_t kImage = 22;
    ASSERT_EQ(good[kEntry + 12], kImage);
    struct Case {
        const char* title;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* why;
    };
    // The stored height covers pixels and mask, so it is twice the image's: 12 here. That makes 14
    // seven rows, more than the bytes hold; 11 cannot be halved; 514 means 257 rows. 0xFFFFFFF4
    // and 0xFFFFFFF8 are -12 and -8 when read as signed. An offset of 0xFFFFFFF0 plus the size
    // passes 32 bits, where a wrapped sum would look small. Four bits name 16 colours, so 17 is
    // too many. Hot spots 8 and 6 are one past the last column and row.
    const Case cases[] = {
        {"an icon", [](auto& b) { PutU16(b, 2, 1); }, "not a cursor file"},
        {"reserved word set", [](auto& b) { PutU16(b, 0, 1); }, "not a cursor file"},
        {"no image", [](auto& b) { PutU16(b, 4, 0); }, "the file holds no image"},
        {"more entries than the file holds", [](auto& b) { PutU16(b, 4, 40); }, "the directory is cut short"},
        {"image beyond the end", [](auto& b) { PutU32(b, kEntry + 12, static_cast<std::uint32_t>(b.size())); },
         "the image lies outside the file"},
        {"offset and size wrap", [](auto& b) { PutU32(b, kEntry + 12, 0xFFFFFFF0u); },
         "the image lies outside the file"},
        {"size beyond the end", [](auto& b) { PutU32(b, kEntry + 8, 0xFFFFFF00u); }, "the image lies outside the file"},
        {"png image",
         [](auto& b) {
             // Only the start of the image changes, not the directory, so the reader has to look
             // at the image itself to notice.
             const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
             std::memcpy(b.data() + kImage, png, sizeof(png));
         },
         "compressed (PNG) images are not supported"},
        {"run-length image", [](auto& b) { PutU32(b, kImage + 16, 2); }, "compressed images are not supported"},
        {"short header size", [](auto& b) { PutU32(b, kImage, 12); }, "unknown image header"},
        {"two planes", [](auto& b) { PutU16(b, kImage + 12, 2); }, "the image has more than one plane"},
        {"16 bits", [](auto& b) { PutU16(b, kImage + 14, 16); }, "unsupported colour depth"},
        {"no width", [](auto& b) { PutU32(b, kImage + 4, 0); }, "bad image width"},
        {"negative width", [](auto& b) { PutU32(b, kImage + 4, 0xFFFFFFF8u); }, "bad image width"},
        {"too wide", [](auto& b) { PutU32(b, kImage + 4, 257); }, "bad image width"},
        {"taller than its bytes", [](auto& b) { PutU32(b, kImage + 8, 14); }, "the pixels are cut short"},
        {"odd height", [](auto& b) { PutU32(b, kImage + 8, 11); }, "bad image height"},
        {"top-down", [](auto& b) { PutU32(b, kImage + 8, 0xFFFFFFF4u); }, "bad image height"},
        {"too tall", [](auto& b) { PutU32(b, kImage + 8, 514); }, "bad image height"},
        {"palette too large", [](auto& b) { PutU32(b, kImage + 32, 17); }, "bad palette size"},
        {"wider than its bytes", [](auto& b) { PutU32(b, kImage + 4, 200); }, "the pixels are cut short"},
        {"hot spot right of the image", [](auto& b) { PutU16(b, kEntry + 4, 8); }, "the hot spot lies outside the image"},
        {"hot spot below the image", [](auto& b) { PutU16(b, kEntry + 6, 6); }, "the hot spot lies outside the image"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one fault is tested at a time.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        CursorImage image;
        std::string why;
        EXPECT_FALSE(Read(bytes, &image, &why)) << c.title;
        EXPECT_EQ(why, c.why) << c.title;
        EXPECT_TRUE(image.pixels.empty()) << c.title;
    }
}

TEST(CursorFile, RefusesAPixelThatNamesNoPaletteColour) {
    CursorFileImage written = cursor_MakeTestImage(4, 4, 4, 8);
    // Four bits can name sixteen colours, so with three in the palette the indexes 3 to 15 can be
    // stored but mean nothing.
    written.palette.resize(3);
    // Brings the pixels within the shorter palette, so that the file reads well until the one byte
    // is changed.
    for (std::uint32_t& index : written.pixels) index %= 3;
    written.pixels[5] = 2;
    std::vector<std::uint8_t> bytes = cursor_WriteFile({written});
    CursorImage image;
    ASSERT_TRUE(Read(bytes, &image));
    // The row of pixel 5 (the second from the top) is the third stored; its
    // second pixel is the low half of the row's first byte.
    const std::size_t pixels = 6 + 16 + 40 + 3 * 4;
    // The pixels start at 74. Four of them at 4 bits take 2 bytes, padded to 4 per row, so the
    // third stored row begins 8 bytes further on. Only the low half becomes 7; the pixel beside it
    // keeps its colour.
    bytes[pixels + 2 * 4] = static_cast<std::uint8_t>((bytes[pixels + 2 * 4] & 0xF0) | 0x7);
    std::string why;
    EXPECT_FALSE(Read(bytes, &image, &why));
    EXPECT_EQ(why, "a pixel names no palette colour");
}

}  // namespace
