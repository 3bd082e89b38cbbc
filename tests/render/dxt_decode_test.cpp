#include <gtest/gtest.h>

#include <vector>

#include "render/image/dxt_decode.h"
#include "render/image/pixel_convert.h"

namespace {

struct DecodeCase {
    const char* name;
    PixelKind kind;
    std::uint8_t block[16];
    // Expected texels 0 to 3 (the first row).
    std::uint32_t row[4];
};

// Colour blocks use indices 0,1,2,3 in the first row. Red 0xF800 expands to
// 255, blue 0x001F to 255. Endpoints expand by repeating their top bits and
// interpolants round, as GPUs sample them and the encoder fits them.
TEST(DXTDecode, BlocksDecodeByTheirPaletteRules) {
    const DecodeCase cases[] = {
        {"DXT1 equal endpoints: index 3 transparent black", PixelKind::DXT1,
         {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0x00000000u}},
        {"DXT1 c0 > c1: four colours", PixelKind::DXT1,
         {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
         {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
        {"DXT1 endpoints repeat their top bits, thirds round", PixelKind::DXT1,
         // red 4 is 33 (not 4 x 255 / 31 = 32), red 1 is 8; (66 + 8 + 1) / 3 = 25
         {0x00, 0x20, 0x00, 0x08, 0xE4, 0, 0, 0},
         {0xFF210000u, 0xFF080000u, 0xFF190000u, 0xFF100000u}},
        {"DXT1 c0 < c1: three colours and transparent black", PixelKind::DXT1,
         {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}},
        {"DXT3 explicit alpha times 0x11, four colours whatever the order", PixelKind::DXT3,
         {0x10, 0xFA, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
         {0x000000FFu, 0x11FF0000u, 0xAA5500AAu, 0xFFAA0055u}},
        {"DXT5 a0 > a1: eight values", PixelKind::DXT5,
         // indices 0,1,2,7: bits 000 001 010 111
         {200, 60, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0xC8FFFFFFu, 0x3CFFFFFFu, 0xB4FFFFFFu, 0x50FFFFFFu}},
        {"DXT5 a0 <= a1: six values with 0 and 255", PixelKind::DXT5,
         // indices 2,5,6,7
         {60, 200, 0xAA, 0x0F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {0x58FFFFFFu, 0xACFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu}},
        {"DXN red then green, blue and alpha 0, levels rounded", PixelKind::DXN,
         // (6 x 255 + 3) / 7 = 219
         {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 10, 20, 0x88, 0x0E, 0, 0, 0, 0},
         {0x00FF0A00u, 0x00001400u, 0x00DB0C00u, 0x0024FF00u}},
    };
    for (const DecodeCase& c : cases) {
        std::uint32_t texels[16];
        r_DecodeBlock(c.kind, c.block, texels);
        for (int texel = 0; texel < 4; ++texel) EXPECT_EQ(texels[texel], c.row[texel]) << c.name << ", texel " << texel;
    }
}

// A level smaller than a block, or not a multiple of 4, is decoded in full
// and nothing beyond it is written.
TEST(DXTDecode, PartialBlocksAreClippedToTheLevel) {
    const std::uint32_t width = 6, height = 3, pitch = 7 * 4;
    // Two DXT1 blocks of solid colours: red, then blue.
    const std::uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::vector<std::uint32_t> out(7 * 4, 0xDEADBEEFu);
    ASSERT_TRUE(r_ConvertPixels(width, height, CPixelFormat::GetDXT1(), blocks, 16, CPixelFormat::GetA8R8G8B8(),
                                reinterpret_cast<std::uint8_t*>(out.data()), pitch));
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) {
            const std::uint32_t expected =
                y >= height || x >= width ? 0xDEADBEEFu : (x < 4 ? 0xFFFF0000u : 0xFF0000FFu);
            EXPECT_EQ(out[y * 7 + x], expected) << x << "," << y;
        }
    }
}

}  // namespace
