/*
 * Packs sixteen texels with the block encoder, unpacks them with r_DecodeBlock and compares the
 * result with the input. The checks therefore rest on the decoder's palette rules, and a change
 * there can fail tests here. Where the chosen form or the rounding is the point, the block's bytes
 * are read directly. Later tests go through whole images, where partial blocks and mip levels come
 * in. The random tests use fixed seeds, so a failing trial can be run again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "render/image/dxt_decode.h"
#include "render/image/pixel_convert.h"
#include "support/dxt_test_util.h"
#include "support/image_test_util.h"

namespace {

using dxt_test::Expand;

void Solid(std::uint32_t colour, std::uint32_t texels[16]) {
    for (int texel = 0; texel < 16; ++texel) texels[texel] = colour;
}

// Whether one rule of two quantised endpoints gives v in a 5- or 6-bit channel.
bool Reproducible(int v, int bits, int rule) {
    const int top = (1 << bits) - 1;
    for (int a = 0; a <= top; ++a) {
        for (int b = 0; b <= top; ++b) {
            const int ea = Expand(a, bits), eb = Expand(b, bits);
            // Rule 0 is an endpoint itself, rule 1 the truncated midpoint of the three-colour
            // form, rule 2 a rounded third. Endpoints that expand to 33 and 8 give (33 + 16 + 1) /
            // 3 = 16. The other third needs no rule, because the loops also visit the pair
            // swapped.
            const int produced = rule == 0 ? ea : rule == 1 ? (ea + eb) / 2 : (ea + 2 * eb + 1) / 3;
            if (produced == v) return true;
        }
    }
    return false;
}

// Not every grey can be made by one rule in 5 and 6 bits at once; those that
// can come out of our decoder exactly, and no other does.
TEST(DXTEncode, SolidGreysAreExactWhereverAnEndpointOrInterpolantMakesThem) {
    for (const bool dxt1 : {true, false}) {
        int exact = 0;
        for (int grey = 0; grey < 256; ++grey) {
            const std::uint32_t colour = 0xFF000000u | static_cast<std::uint32_t>(grey) * 0x010101u;
            std::uint32_t texels[16];
            Solid(colour, texels);
            std::uint8_t block[16];
            r_EncodeDXTBlock(texels, dxt1 ? DXTAlphaMode::None : DXTAlphaMode::Interpolated, block);
            bool reachable = false;
            for (int rule = 0; rule < 3; ++rule) {
                // The midpoint exists only in DXT1's three-colour form; the colour half of a DXT5
                // block decodes as four colours whatever the endpoint order.
                if (rule == 1 && !dxt1) continue;
                // A texel has one index for all its channels, so the 5-bit red and blue and the
                // 6-bit green must reach the grey by the same rule. The endpoints may still differ
                // from channel to channel.
                reachable = reachable || (Reproducible(grey, 5, rule) && Reproducible(grey, 6, rule));
            }
            std::uint32_t decoded[16];
            r_DecodeBlock(dxt1 ? PixelKind::DXT1 : PixelKind::DXT5, block, decoded);
            bool same = true;
            for (const std::uint32_t texel : decoded) same = same && texel == colour;
            // An unreachable grey is not checked here. The total after the loop pins how many of
            // the 256 come back exactly, so a single grey gained or lost shows up there.
            if (reachable) {
                EXPECT_TRUE(same) << grey << (dxt1 ? " DXT1" : " DXT5") << std::hex << " got " << decoded[0];
            }
            exact += same ? 1 : 0;
        }
        EXPECT_EQ(exact, dxt1 ? 160 : 134);
    }
}

TEST(DXTEncode, TwoExactColoursComeBackExactly) {
    std::mt19937 random(27);
    for (int trial = 0; trial < 200; ++trial) {
        const std::uint32_t a = dxt_test::Random565Colour(random), b = dxt_test::Random565Colour(random);
        std::uint32_t texels[16];
        for (int texel = 0; texel < 16; ++texel) texels[texel] = random() % 2 ? a : b;
        // Both colours are forced in, since the random picks alone could leave a block with just
        // one of them.
        texels[0] = a;
        texels[1] = b;
        for (const DXTAlphaMode mode : {DXTAlphaMode::None, DXTAlphaMode::Explicit}) {
            std::uint8_t block[16];
            r_EncodeDXTBlock(texels, mode, block);
            std::uint32_t decoded[16];
            r_DecodeBlock(mode == DXTAlphaMode::None ? PixelKind::DXT1 : PixelKind::DXT3, block, decoded);
            for (int texel = 0; texel < 16; ++texel) {
                // Alpha is masked off; only the colour half of the block is under test.
                ASSERT_EQ(decoded[texel] & 0xFFFFFFu, texels[texel] & 0xFFFFFFu)
                    << trial << " texel " << texel << std::hex << " a " << a << " b " << b;
            }
        }
    }
}

TEST(DXTEncode, AlphaOfOnlyZeroAndFullIsExact) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 100; ++trial) {
        std::uint32_t texels[16];
        // The colour bits stay random even under zero alpha, which shows that the two halves of
        // the block do not disturb each other's alpha result.
        for (int texel = 0; texel < 16; ++texel) texels[texel] = (random() % 2 ? 0xFF000000u : 0) | (random() & 0xFFFFFFu);
        std::uint8_t block[16];
        r_EncodeDXTBlock(texels, DXTAlphaMode::Interpolated, block);
        std::uint32_t decoded[16];
        r_DecodeBlock(PixelKind::DXT5, block, decoded);
        for (int texel = 0; texel < 16; ++texel) ASSERT_EQ(decoded[texel] >> 24, texels[texel] >> 24) << trial;
    }
}

// One value with fixed 0 and 255 beside it: the single fitted value must not
// take the fixed texels with it.
TEST(DXTEncode, FixedAlphaTexelsSurviveEqualEndpoints) {
    // With both endpoints at 100, the six-value form offers 100, 0 and 255, enough for all three
    // alphas. The values 1 and 254 lie one step from the fixed entries, so a texel given the wrong
    // neighbour is off by just one and still fails the exact comparison.
    for (const std::uint32_t middle : {100u, 1u, 254u}) {
        std::uint32_t texels[16];
        for (int texel = 0; texel < 16; ++texel) {
            const std::uint32_t alpha = texel % 3 == 0 ? 0 : (texel % 3 == 1 ? 255 : middle);
            texels[texel] = alpha << 24 | 0x123456u;
        }
        std::uint8_t block[16];
        r_EncodeDXTBlock(texels, DXTAlphaMode::Interpolated, block);
        std::uint32_t decoded[16];
        r_DecodeBlock(PixelKind::DXT5, block, decoded);
        for (int texel = 0; texel < 16; ++texel) {
            EXPECT_EQ(decoded[texel] >> 24, texels[texel] >> 24) << middle << " texel " << texel;
        }
    }
}

TEST(DXTEncode, ExplicitAlphaRoundsToFourBits) {
    // Each pair is an 8-bit alpha and its expected 4-bit level. Levels decode as multiples of 17,
    // so the switch falls between 8 and 9: 8 is nearer to 0, 9 nearer to 17. In the same way 127
    // goes to 7 (119) and 128 to 8 (136).
    const std::uint8_t alphas[][2] = {{0, 0}, {8, 0}, {9, 1}, {17, 1}, {26, 2}, {127, 7}, {128, 8}, {246, 14}, {247, 15}, {255, 15}};
    for (const auto& c : alphas) {
        std::uint32_t texels[16];
        Solid(std::uint32_t{c[0]} << 24, texels);
        std::uint8_t block[16];
        r_EncodeDXTBlock(texels, DXTAlphaMode::Explicit, block);
        // The low four bits of byte 0 hold the alpha of texel 0; the block is solid, so one texel
        // is enough.
        EXPECT_EQ(block[0] & 15, c[1]) << int{c[0]};
    }
}

TEST(DXTEncode, ConstantDXNChannelsUseTheSixValueFormWithIndexZero) {
    for (const std::uint32_t value : {0u, 77u, 255u}) {
        std::uint32_t texels[16];
        // Red and green get different constants, so swapped halves would be noticed except where
        // the two agree. The 0xAB in blue has no place in a DXN block and must not leak into the
        // result.
        Solid(value << 16 | (255 - value) << 8 | 0xAB, texels);
        std::uint8_t block[16];
        r_EncodeDXNBlock(texels, block);
        for (const int half : {0, 8}) {
            // A first endpoint not above the second selects the six-value form. Bytes 2 to 7 hold
            // the sixteen 3-bit indices, and all zero means that every texel takes the first
            // endpoint.
            EXPECT_LE(block[half], block[half + 1]);
            for (int byte = 2; byte < 8; ++byte) EXPECT_EQ(block[half + byte], 0) << value;
        }
        std::uint32_t decoded[16];
        r_DecodeBlock(PixelKind::DXN, block, decoded);
        // Blue and alpha decode as 0. For 77, green is 178 and the expected texel is 0x004DB200.
        EXPECT_EQ(decoded[5], (value << 16 | (255 - value) << 8));
    }
}

std::uint32_t RandomBlock(std::mt19937& random, int trial, std::uint32_t texels[16]) {
    // Free colours, a few distinct colours, and gradients with noise.
    const int kind = trial % 3;
    std::uint32_t palette[4];
    for (std::uint32_t& colour : palette) colour = random() & 0xFFFFFFu;
    for (int texel = 0; texel < 16; ++texel) {
        if (kind == 0) {
            texels[texel] = random() & 0xFFFFFFu;
        } else if (kind == 1) {
            texels[texel] = palette[random() % (2 + trial % 3)];
        } else {
            std::uint32_t colour = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int from = static_cast<int>((palette[0] >> shift) & 0xFF), to = static_cast<int>((palette[1] >> shift) & 0xFF);
                // The ramp runs from palette[0] at texel 0 to palette[1] at texel 15, with noise
                // of -4 to 4. From 0 to 255, texel 5 is 85 before noise. The arithmetic is signed
                // because a ramp may fall, and without the clamp a value outside a byte would
                // spill into other channels.
                const int value = std::clamp(from + (to - from) * texel / 15 + static_cast<int>(random() % 9) - 4, 0, 255);
                colour |= static_cast<std::uint32_t>(value) << shift;
            }
            texels[texel] = colour;
        }
    }
    return static_cast<std::uint32_t>(kind);
}

TEST(DXTEncode, RandomBlocksNeverLoseToMinMaxEndpoints) {
    std::mt19937 random(1000);
    for (int trial = 0; trial < 1000; ++trial) {
        std::uint32_t texels[16];
        RandomBlock(random, trial, texels);
        for (const bool dxt1 : {true, false}) {
            std::uint8_t block[16];
            r_EncodeDXTBlock(texels, dxt1 ? DXTAlphaMode::None : DXTAlphaMode::Explicit, block);
            std::uint32_t decoded[16];
            r_DecodeBlock(dxt1 ? PixelKind::DXT1 : PixelKind::DXT3, block, decoded);
            const double ours = dxt_test::WeightedError(decoded, texels);
            // Both formats are held to the same bound, computed from the texels alone. The small
            // margin absorbs floating-point rounding when the two errors are equal.
            ASSERT_LE(ours, dxt_test::NaiveMinMaxError(texels) + 1e-9) << trial << (dxt1 ? " DXT1" : " DXT3");
            // The three-colour form never shows its transparent entry.
            if (dxt1) {
                // These texels carry alpha 0, so opaque output also shows that the None mode does
                // not take alpha from its input.
                for (int texel = 0; texel < 16; ++texel) ASSERT_EQ(decoded[texel] >> 24, 0xFFu) << trial;
            }
        }
    }
}

// Sides that are not multiples of 4 encode their edge blocks from the
// texels that exist.
TEST(DXTEncode, PartialBlocksArePaddedWithEdgeTexels) {
    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    for (const CPixelFormat& format : {CPixelFormat::GetDXT1(), CPixelFormat::GetDXT5(), CPixelFormat::GetDXN()}) {
        // Sides 1 and 2 make one partial block; side 6 makes four blocks, three of them partial.
        for (const std::uint32_t side : {1u, 2u, 6u}) {
            CTextureImage image;
            ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), side, side, 1));
            for (std::uint32_t y = 0; y < side; ++y) {
                // Blue starts at the block boundary, so each block holds one colour. Padding with
                // anything but existing texels would add a second colour to the fit.
                for (std::uint32_t x = 0; x < side; ++x) image_test::SetTexel(image, 0, x, y, x >= 4 || y >= 4 ? blue : red);
            }
            CTextureImage packed, back;
            ASSERT_TRUE(image.ConvertTo(format, packed));
            ASSERT_TRUE(packed.ConvertTo(CPixelFormat::GetA8R8G8B8(), back));
            for (std::uint32_t y = 0; y < side; ++y) {
                for (std::uint32_t x = 0; x < side; ++x) {
                    // DXN keeps only red and green, so blue texels are expected to come back as 0.
                    const std::uint32_t expected = format.GetKind() == PixelKind::DXN
                                                       ? image_test::Texel(image, 0, x, y) & 0x00FFFF00u
                                                       : image_test::Texel(image, 0, x, y);
                    EXPECT_EQ(image_test::Texel(back, 0, x, y), expected) << side << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(DXTEncode, OnlyA8R8G8B8ToBlockFormats) {
    std::vector<std::uint8_t> pixels(64, 0), blocks(16, 0);
    EXPECT_FALSE(r_EncodeBlocks(4, 4, CPixelFormat::GetX8R8G8B8(), pixels.data(), 16, CPixelFormat::GetDXT1(), blocks.data()));
    EXPECT_FALSE(r_EncodeBlocks(4, 4, CPixelFormat::GetA8R8G8B8(), pixels.data(), 16, CPixelFormat::GetR5G6B5(), blocks.data()));
    // Same sizes and buffers as the refused calls, so those were refused for their formats.
    EXPECT_TRUE(r_EncodeBlocks(4, 4, CPixelFormat::GetA8R8G8B8(), pixels.data(), 16, CPixelFormat::GetDXT1(), blocks.data()));
}

// A DXT image whose chain ends in a level of 3 x 3 keeps valid texels there
// after mip generation, close to the box filter of level 0 (a red ramp).
TEST(DXTEncode, MipsOfBlockImagesAreValidAtOddLevels) {
    CTextureImage image;
    ASSERT_TRUE(image.Create(CPixelFormat::GetA8R8G8B8(), 12, 12, 1));
    for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 12; ++x) image_test::SetTexel(image, 0, x, y, 0xFF000000u | (x * 20) << 16 | 0x4000u);
    }
    CTextureImage packed;
    ASSERT_TRUE(packed.Create(CPixelFormat::GetDXT1(), 12, 12, 0));
    // The three levels have sides 12, 6 and 3; the last is smaller than a block.
    ASSERT_EQ(packed.GetSurfaceCount(), 3u);
    // Level 0 is written in place, and must be filled before GenerateMips derives the smaller
    // levels from it.
    ASSERT_TRUE(r_ConvertPixels(12, 12, CPixelFormat::GetA8R8G8B8(), image.GetSurfaceData(0), 48, CPixelFormat::GetDXT1(),
                                const_cast<std::uint8_t*>(packed.GetSurfaceData(0)), packed.GetSurface(0)->pitch));
    ASSERT_TRUE(packed.GenerateMips());
    CTextureImage back;
    ASSERT_TRUE(packed.ConvertTo(CPixelFormat::GetA8R8G8B8(), back));
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            // Level 2 averages 4 x 4 texels of level 0: red about 20 (4x + 1.5).
            const std::uint32_t texel = image_test::Texel(back, 2, x, y);
            // For x = 1 the source columns 4 to 7 hold 80, 100, 120 and 140, whose mean is 110 =
            // 80 + 30. The tolerances leave room for the loss of block compression.
            EXPECT_NEAR(static_cast<int>((texel >> 16) & 0xFF), static_cast<int>(80 * x + 30), 12) << x << "," << y;
            EXPECT_NEAR(static_cast<int>((texel >> 8) & 0xFF), 0x40, 4) << x << "," << y;
        }
    }
}

}  // namespace
