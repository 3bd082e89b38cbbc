// DDS files: "DDS ", a 124-byte header, then the surfaces in image order.
#pragma once

#include <cstdint>

#include "qv_stream.h"
#include "render/image/texture_image.h"

inline constexpr std::uint32_t kDDSMagic = 0x20534444u;  // "DDS "
inline constexpr std::uint32_t kDDSHeaderSize = 124;
inline constexpr std::uint32_t kDDSPixelFormatSize = 32;

namespace dds {
inline constexpr std::uint32_t kFlagCaps = 0x1;
inline constexpr std::uint32_t kFlagHeight = 0x2;
inline constexpr std::uint32_t kFlagWidth = 0x4;
inline constexpr std::uint32_t kFlagPitch = 0x8;
inline constexpr std::uint32_t kFlagPixelFormat = 0x1000;
inline constexpr std::uint32_t kFlagMipMapCount = 0x20000;
inline constexpr std::uint32_t kFlagLinearSize = 0x80000;
inline constexpr std::uint32_t kFlagDepth = 0x800000;
inline constexpr std::uint32_t kFlagsRequired = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;

inline constexpr std::uint32_t kPixelAlphaPixels = 0x1;
inline constexpr std::uint32_t kPixelFourCC = 0x4;
inline constexpr std::uint32_t kPixelRGB = 0x40;

inline constexpr std::uint32_t kCapsComplex = 0x8;
inline constexpr std::uint32_t kCapsTexture = 0x1000;
inline constexpr std::uint32_t kCapsMipMap = 0x400000;

inline constexpr std::uint32_t kCaps2CubeMap = 0x200;
inline constexpr std::uint32_t kCaps2AllFaces = 0xFC00;
inline constexpr std::uint32_t kCaps2Volume = 0x200000;

// Largest sides accepted from a file.
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint32_t kMaxDepth = 2048;
}  // namespace dds

struct DDSPixelFormat {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t fourCC = 0;
    std::uint32_t rgbBitCount = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
};

struct DDSHeader {
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t pitchOrLinearSize = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipMapCount = 0;
    std::uint32_t reserved1[11] = {};
    DDSPixelFormat pixelFormat;
    std::uint32_t caps = 0;
    std::uint32_t caps2 = 0;
    std::uint32_t caps3 = 0;
    std::uint32_t caps4 = 0;
    std::uint32_t reserved2 = 0;
};

// Where r_WriteDDS puts its bytes.
class IDDSWriter {
public:
    virtual bool Write(const void* data, std::uint32_t size) = 0;

protected:
    ~IDDSWriter() = default;
};

void r_SerializeDDSHeader(const DDSHeader& header, std::uint8_t bytes[kDDSHeaderSize]);
void r_ParseDDSHeader(const std::uint8_t bytes[kDDSHeaderSize], DDSHeader* header);

// False on a bad header, an unsupported format, sizes beyond the limits or
// the stream, and short reads; a debug line names the failed check and the
// image is left empty.
bool r_ReadDDS(IInStream* stream, CTextureImage& image);
bool r_WriteDDS(CTextureImage& image, IDDSWriter& writer);
// False for an empty image.
bool r_BuildDDSHeader(const CTextureImage& image, DDSHeader* header);
