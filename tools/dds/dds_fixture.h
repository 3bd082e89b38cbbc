// Writes DDS files for tests and fuzz seeds. It shares nothing with the
// engine's own writer, so a fault in one cannot hide in the other, and every
// header field can be set to anything.
#pragma once

#include <cstdint>
#include <vector>

struct DDSFixture {
    std::uint32_t magic = 0x20534444u;  // "DDS "
    std::uint32_t headerSize = 124;
    std::uint32_t flags = 0x1007;       // caps, height, width, pixel format
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitchOrLinearSize = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipMapCount = 0;
    std::uint32_t reserved1[11] = {};
    std::uint32_t pixelFormatSize = 32;
    std::uint32_t pixelFlags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    std::uint32_t caps = 0x1000;        // texture
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
    std::uint32_t reserved2 = 0;
    std::vector<std::uint8_t> data;     // everything after the header
};

enum class DDSFixtureKind { Texture2D, Cube, Volume };

// A header for a block format ("DXT1", "DXT3", "DXT5", "DXN ") or, with
// fourCC 0, an RGB layout; mip count and shape flags set as a writer would.
// The data is sized for every surface and filled with a pattern from seed.
DDSFixture dds_MakeFixture(std::uint32_t fourCC, std::uint32_t rgbBitCount, const std::uint32_t masks[4],
                           DDSFixtureKind kind, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                           std::uint32_t mipCount, std::uint32_t seed);
// Bytes of one level of the fixture's pixel format.
std::uint64_t dds_LevelBytes(const DDSFixture& fixture, std::uint32_t width, std::uint32_t height);
// Bytes of every surface the header describes.
std::uint64_t dds_DataBytes(const DDSFixture& fixture);
// The whole file.
std::vector<std::uint8_t> dds_WriteFixture(const DDSFixture& fixture);
