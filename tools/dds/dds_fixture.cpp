/*
 * Describes DDS textures, sizes their data and writes them out. dds_MakeFixture fills the header
 * fields first, because dds_DataBytes reads those fields to size the data, and then fills the data
 * with a seeded pattern. dds_WriteFixture writes a fixture as it stands, so a field changed in
 * between reaches the file without the data being resized.
 */
#include "tools/dds/dds_fixture.h"

namespace {

constexpr std::uint32_t kFourCCFlag = 0x4;
constexpr std::uint32_t kRGBFlag = 0x40;
constexpr std::uint32_t kAlphaFlag = 0x1;
constexpr std::uint32_t kMipFlag = 0x20000;
constexpr std::uint32_t kDepthFlag = 0x800000;
constexpr std::uint32_t kPitchFlag = 0x8;
constexpr std::uint32_t kLinearSizeFlag = 0x80000;
constexpr std::uint32_t kCapsComplex = 0x8;
constexpr std::uint32_t kCapsMipMap = 0x400000;
constexpr std::uint32_t kCubeAllFaces = 0xFE00;
constexpr std::uint32_t kVolume = 0x200000;

// Mip sides stop at 1, so a 4x1 level is followed by 2x1 and 1x1.
std::uint32_t Half(std::uint32_t side) { return side > 1 ? side / 2 : 1; }

void Put(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) out.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
}

}  // namespace

// Block formats round each side up to whole 4x4 blocks: 5x5 in DXT1 is 2 * 2 * 8 = 32 bytes, and a
// 1x1 level still takes a full block. Other pixels have rows padded to 4 bytes: 3 pixels at 24
// bits take 12, not 9. Widening to 64 bits first keeps the rounding from overflowing.
std::uint64_t dds_LevelBytes(const DDSFixture& fixture, std::uint32_t width, std::uint32_t height) {
    if (fixture.pixelFlags & kFourCCFlag) {
        const std::uint64_t blockBytes = fixture.fourCC == 0x31545844u ? 8 : 16;  // "DXT1"
        return (std::uint64_t{width} + 3) / 4 * ((std::uint64_t{height} + 3) / 4) * blockBytes;
    }
    const std::uint64_t pitch = (std::uint64_t{width} * (fixture.rgbBitCount / 8) + 3) / 4 * 4;
    return pitch * height;
}

std::uint64_t dds_DataBytes(const DDSFixture& fixture) {
    // The mip count matters only when its flag is set, and a count of 0 still means one level.
    const std::uint32_t levels = (fixture.flags & kMipFlag) && fixture.mipMapCount > 1 ? fixture.mipMapCount : 1;
    std::uint64_t total = 0;
    if (fixture.caps2 & kVolume) {
        std::uint32_t w = fixture.width, h = fixture.height;
        // Depth halves along with the sides. A 4x4x4 volume at 32 bits with 3 levels takes 64 * 4
        // + 16 * 2 + 4 * 1 = 292 bytes.
        std::uint32_t d = (fixture.flags & kDepthFlag) && fixture.depth > 1 ? fixture.depth : 1;
        for (std::uint32_t level = 0; level < levels; ++level) {
            total += dds_LevelBytes(fixture, w, h) * d;
            w = Half(w);
            h = Half(h);
            d = Half(d);
        }
        return total;
    }
    // This one bit selects six faces, each with a full mip chain; which face bits are set is not
    // looked at.
    const std::uint32_t faces = (fixture.caps2 & 0x200) ? 6 : 1;
    std::uint32_t w = fixture.width, h = fixture.height;
    for (std::uint32_t level = 0; level < levels; ++level) {
        total += dds_LevelBytes(fixture, w, h);
        w = Half(w);
        h = Half(h);
    }
    return total * faces;
}

// The masks, in the order red, green, blue, alpha, are read only when fourCC is 0; rgbBitCount is
// then used instead of a block size.
DDSFixture dds_MakeFixture(std::uint32_t fourCC, std::uint32_t rgbBitCount, const std::uint32_t masks[4],
                           DDSFixtureKind kind, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                           std::uint32_t mipCount, std::uint32_t seed) {
    DDSFixture fixture;
    fixture.width = width;
    fixture.height = height;
    if (fourCC != 0) {
        fixture.pixelFlags = kFourCCFlag;
        fixture.fourCC = fourCC;
        fixture.flags |= kLinearSizeFlag;
    } else {
        fixture.pixelFlags = kRGBFlag;
        fixture.rgbBitCount = rgbBitCount;
        fixture.redMask = masks[0];
        fixture.greenMask = masks[1];
        fixture.blueMask = masks[2];
        if (masks[3] != 0) {
            fixture.pixelFlags |= kAlphaFlag;
            fixture.alphaMask = masks[3];
        }
        fixture.flags |= kPitchFlag;
    }
    // Covers the top level only: its total bytes for block formats, one padded row otherwise. The
    // format fields must be set by now, since dds_LevelBytes reads them.
    fixture.pitchOrLinearSize = static_cast<std::uint32_t>(
        fourCC != 0 ? dds_LevelBytes(fixture, width, height) : (std::uint64_t{width} * (rgbBitCount / 8) + 3) / 4 * 4);
    if (mipCount > 1) {
        fixture.flags |= kMipFlag;
        fixture.mipMapCount = mipCount;
        fixture.caps |= kCapsMipMap | kCapsComplex;
    }
    if (kind == DDSFixtureKind::Cube) {
        // Includes the 0x200 bit that dds_DataBytes tests for a cube.
        fixture.caps2 = kCubeAllFaces;
        fixture.caps |= kCapsComplex;
    } else if (kind == DDSFixtureKind::Volume) {
        fixture.caps2 = kVolume;
        fixture.caps |= kCapsComplex;
        fixture.flags |= kDepthFlag;
        fixture.depth = depth;
    }
    // Must follow every assignment above, as flags, caps2, mip count and depth all affect the
    // size.
    fixture.data.resize(static_cast<std::size_t>(dds_DataBytes(fixture)));
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : fixture.data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return fixture;
}

std::vector<std::uint8_t> dds_WriteFixture(const DDSFixture& fixture) {
    std::vector<std::uint8_t> out;
    // 128 is the 4-byte magic plus the 124-byte header.
    out.reserve(128 + fixture.data.size());
    Put(out, fixture.magic);
    Put(out, fixture.headerSize);
    Put(out, fixture.flags);
    // Height comes before width in this header.
    Put(out, fixture.height);
    Put(out, fixture.width);
    Put(out, fixture.pitchOrLinearSize);
    Put(out, fixture.depth);
    Put(out, fixture.mipMapCount);
    for (const std::uint32_t value : fixture.reserved1) Put(out, value);
    Put(out, fixture.pixelFormatSize);
    Put(out, fixture.pixelFlags);
    Put(out, fixture.fourCC);
    Put(out, fixture.rgbBitCount);
    Put(out, fixture.redMask);
    Put(out, fixture.greenMask);
    Put(out, fixture.blueMask);
    Put(out, fixture.alphaMask);
    Put(out, fixture.caps);
    Put(out, fixture.caps2);
    Put(out, fixture.caps3);
    Put(out, fixture.caps4);
    Put(out, fixture.reserved2);
    out.insert(out.end(), fixture.data.begin(), fixture.data.end());
    return out;
}
