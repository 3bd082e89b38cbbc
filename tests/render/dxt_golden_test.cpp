// The encoder's output bytes over generated images, held by their hashes:
// a faster search must find the same blocks, to the bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "render/image/dxt_encode.h"
#include "support/dxt_sample_images.h"

namespace {

// The xor comes before the multiply, and the product wraps modulo 2 to the 64th. The stored hashes
// depend on that order and on both constants, so a change here invalidates the whole table.
std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

struct GoldenCase {
    const char* image;
    std::vector<std::uint32_t> (*make)(std::uint32_t side);
    // Must be a multiple of 4: the test sizes its output by side / 4 blocks each way, which would
    // drop a partial block.
    std::uint32_t side;
    // Hashes of the DXT1, DXT3, DXT5 and DXN output, as first encoded.
    std::uint64_t hashes[4];
};

const GoldenCase kCases[] = {
    {"texture", dxt_samples::Texture, 64,
     {0xa4e66962483526d5ull, 0xfe357a7835f7d585ull, 0xf772e6671c00c65dull, 0x8baec8da81a952a4ull}},
    {"noise", dxt_samples::Noise, 32,
     {0x832449280c844b43ull, 0x10f22f4f2f14b966ull, 0xa2720ef191da24a2ull, 0xc77e7f8ae425b14full}},
    {"smooth", dxt_samples::Smooth, 32,
     {0x02c020b5aebd1226ull, 0x6dde33a976369d56ull, 0xfa0c70dd899e626eull, 0x156e4f9ae73960a5ull}},
    {"few colours", dxt_samples::FewColours, 32,
     {0x08e87c20bd554dd1ull, 0x0cb582d84ff1bd6full, 0xcc374fd9df5b07cdull, 0x1716d6fb34b325d0ull}},
    {"translucent", dxt_samples::Translucent, 32,
     {0xf41bdadc55610f3full, 0x2c309b45f4e5194full, 0x6ac89262c5e1eb29ull, 0x9c2279ef132871ecull}},
};

TEST(DXTGolden, EncoderOutputIsUnchanged) {
    // The order must match GoldenCase::hashes and the names below, and DXT1 must stay first
    // because the block size is chosen by index 0.
    const CPixelFormat* const formats[4] = {&CPixelFormat::GetDXT1(), &CPixelFormat::GetDXT3(), &CPixelFormat::GetDXT5(),
                                            &CPixelFormat::GetDXN()};
    const char* const names[4] = {"DXT1", "DXT3", "DXT5", "DXN"};
    for (const GoldenCase& c : kCases) {
        const std::vector<std::uint32_t> pixels = c.make(c.side);
        for (int f = 0; f < 4; ++f) {
            const std::size_t blockBytes = f == 0 ? 8 : 16;
            // A side of 64 gives 16 x 16 = 256 blocks, so 2048 bytes for DXT1 and 4096 for the
            // others.
            std::vector<std::uint8_t> blocks(std::size_t{c.side / 4} * (c.side / 4) * blockBytes);
            ASSERT_TRUE(r_EncodeBlocks(c.side, c.side, CPixelFormat::GetA8R8G8B8(),
                                       reinterpret_cast<const std::uint8_t*>(pixels.data()), c.side * 4, *formats[f],
                                       blocks.data()));
            const std::uint64_t hash = Fnv1a64(blocks);
            // A mismatch does not stop the loops, so one run reports every image and format that
            // changed, each with its new hash.
            EXPECT_EQ(hash, c.hashes[f]) << c.image << " as " << names[f] << ": 0x" << std::hex << hash;
        }
    }
}

}  // namespace
