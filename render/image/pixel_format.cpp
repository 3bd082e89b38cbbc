/*
 * Defines the shared format constants, the table that ties formats to device codes, and the size
 * arithmetic for levels. Row length, row count and level size all branch on whether a format is
 * compressed, and a level's size is the product of the other two. Lookup in the table rests on the
 * equality operator, which compares what defines a format and leaves out what is derived from it.
 */
#include "render/image/pixel_format.h"

namespace {

using F = CPixelFormat;

constexpr F kA8R8G8B8 = F::MakeMasks(4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
constexpr F kX8R8G8B8 = F::MakeMasks(4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
constexpr F kR8G8B8 = F::MakeMasks(3, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
constexpr F kR5G6B5 = F::MakeMasks(2, 0xF800u, 0x07E0u, 0x001Fu, 0);
constexpr F kX1R5G5B5 = F::MakeMasks(2, 0x7C00u, 0x03E0u, 0x001Fu, 0);
constexpr F kA1R5G5B5 = F::MakeMasks(2, 0x7C00u, 0x03E0u, 0x001Fu, 0x8000u);
constexpr F kA4R4G4B4 = F::MakeMasks(2, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u);
constexpr F kDXT1 = F::MakeBlock(PixelKind::DXT1);
constexpr F kDXT3 = F::MakeBlock(PixelKind::DXT3);
constexpr F kDXT5 = F::MakeBlock(PixelKind::DXT5);
constexpr F kDXN = F::MakeBlock(PixelKind::DXN);

}  // namespace

// constinit guarantees that the table is filled at compile time, so it can be used even by static
// initialisers in other source files. The number of entries has to match kPixelFormatTableSize:
// with fewer, the rest would be default entries with code 0 and format A8R8G8B8.
constinit const PixelFormatEntry g_PixelFormatTable[kPixelFormatTableSize] = {
    {kFourCCDXT1, kDXT1},
    {kFourCCDXT3, kDXT3},
    {kFourCCDXT5, kDXT5},
    {d3dfmt::A8R8G8B8, kA8R8G8B8},
    {d3dfmt::X8R8G8B8, kX8R8G8B8},
    {d3dfmt::A2B10G10R10, F::MakeMasks(4, 0x000003FFu, 0x000FFC00u, 0x3FF00000u, 0xC0000000u)},
    {d3dfmt::A2R10G10B10, F::MakeMasks(4, 0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u)},
    {d3dfmt::A8B8G8R8, F::MakeMasks(4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u)},
    {d3dfmt::X8B8G8R8, F::MakeMasks(4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0)},
    {d3dfmt::G16R16, F::MakeMasks(4, 0x0000FFFFu, 0xFFFF0000u, 0, 0)},
    {d3dfmt::R8G8B8, kR8G8B8},
    {d3dfmt::R5G6B5, kR5G6B5},
    {d3dfmt::X1R5G5B5, kX1R5G5B5},
    {d3dfmt::A1R5G5B5, kA1R5G5B5},
    {d3dfmt::A8R3G3B2, F::MakeMasks(2, 0xE0u, 0x1Cu, 0x03u, 0xFF00u)},
    {d3dfmt::A4R4G4B4, kA4R4G4B4},
    {d3dfmt::X4R4G4B4, F::MakeMasks(2, 0x0F00u, 0x00F0u, 0x000Fu, 0)},
    {d3dfmt::R3G3B2, F::MakeMasks(1, 0xE0u, 0x1Cu, 0x03u, 0)},
    {d3dfmt::A8, F::MakeMasks(1, 0, 0, 0, 0xFFu)},
};

// These accessors return references to constants with static storage, so callers may keep them.
const CPixelFormat& CPixelFormat::GetA8R8G8B8() { return kA8R8G8B8; }
const CPixelFormat& CPixelFormat::GetX8R8G8B8() { return kX8R8G8B8; }
const CPixelFormat& CPixelFormat::GetR8G8B8() { return kR8G8B8; }
const CPixelFormat& CPixelFormat::GetR5G6B5() { return kR5G6B5; }
const CPixelFormat& CPixelFormat::GetX1R5G5B5() { return kX1R5G5B5; }
const CPixelFormat& CPixelFormat::GetA1R5G5B5() { return kA1R5G5B5; }
const CPixelFormat& CPixelFormat::GetA4R4G4B4() { return kA4R4G4B4; }
const CPixelFormat& CPixelFormat::GetDXT1() { return kDXT1; }
const CPixelFormat& CPixelFormat::GetDXT3() { return kDXT3; }
const CPixelFormat& CPixelFormat::GetDXT5() { return kDXT5; }
const CPixelFormat& CPixelFormat::GetDXN() { return kDXN; }

std::uint32_t CPixelFormat::GetBlockBytes() const {
    switch (kind_) {
        case PixelKind::DXT1: return 8;
        // These kinds hold two 8-byte halves, DXT1 only one.
        case PixelKind::DXT3:
        case PixelKind::DXT5:
        case PixelKind::DXN: return 16;
        case PixelKind::Uncompressed: break;
    }
    return 0;
}

std::uint32_t CPixelFormat::GetFourCC() const {
    switch (kind_) {
        case PixelKind::DXT1: return kFourCCDXT1;
        case PixelKind::DXT3: return kFourCCDXT3;
        case PixelKind::DXT5: return kFourCCDXT5;
        // DXN has a code here but no entry in the table, so r_FindD3DFormat still reports false
        // for it.
        case PixelKind::DXN: return kFourCCDXN;
        case PixelKind::Uncompressed: break;
    }
    return 0;
}

std::uint64_t CPixelFormat::GetPitch(std::uint32_t width) const {
    // Partial blocks count as whole ones: a DXT1 row 5 wide takes (5 + 3) / 4 = 2 blocks, 16
    // bytes. Widening before the addition keeps widths near the 32-bit limit from wrapping.
    if (IsCompressed()) return (std::uint64_t{width} + 3) / 4 * GetBlockBytes();
    // Rounds up to a multiple of 4: 5 pixels of 3 bytes are 15 bytes, and 18 with its low two bits
    // cleared gives 16.
    return (std::uint64_t{width} * bytesPerPixel_ + 3) & ~std::uint64_t{3};
}

std::uint32_t CPixelFormat::GetRowCount(std::uint32_t height) const {
    return IsCompressed() ? static_cast<std::uint32_t>((std::uint64_t{height} + 3) / 4) : height;
}

std::uint64_t CPixelFormat::GetLevelSize(std::uint32_t width, std::uint32_t height) const {
    // The padding of the last row is included: a 5 x 5 level takes 12 * 5 = 60 bytes in R5G6B5 and
    // 16 * 2 = 32 in DXT1.
    return GetPitch(width) * GetRowCount(height);
}

bool CPixelFormat::operator==(const CPixelFormat& other) const {
    if (kind_ != other.kind_) return false;
    if (kind_ != PixelKind::Uncompressed) return true;
    // The masks alone are not enough: X8R8G8B8 and R8G8B8 share all four and differ only in having
    // 4 or 3 bytes per pixel. Shifts and bit counts are computed from the masks, so they need no
    // test.
    if (bytesPerPixel_ != other.bytesPerPixel_) return false;
    for (int channel = 0; channel < 4; ++channel) {
        if (masks_[channel] != other.masks_[channel]) return false;
    }
    return true;
}

bool r_FindD3DFormat(const CPixelFormat& format, std::uint32_t* code) {
    for (const PixelFormatEntry& entry : g_PixelFormatTable) {
        if (entry.format == format) {
            // code may be null when only the answer is wanted, and it is left unchanged if nothing
            // matches.
            if (code) *code = entry.code;
            return true;
        }
    }
    return false;
}
