/*
 * Converts a rectangle of pixels between formats by the shortest route available. Equal formats
 * are copied row by row, two uncompressed formats are rescaled channel by channel, and any pair
 * that involves a block format goes through 32-bit pixels, held in a temporary buffer only when
 * neither end already has them. Source and destination keep separate pitches throughout, and a
 * row's bytes beyond its pixels or blocks are not written.
 */
#include "render/image/pixel_convert.h"

#include <cstring>
#include <vector>

#include "render/image/dxt_decode.h"
#include "render/image/dxt_encode.h"

namespace {

// Bytes are joined lowest first, whatever the byte order of the machine: 0x10, 0x20, 0x30 become
// 0x00302010. Reading exactly count bytes keeps a 3-byte pixel at the end of a buffer from being
// read past. count must not exceed 4.
std::uint32_t ReadPixel(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint32_t pixel = 0;
    for (std::uint32_t byte = 0; byte < count; ++byte) pixel |= std::uint32_t{bytes[byte]} << (8 * byte);
    return pixel;
}

// The reverse of ReadPixel; bits above count bytes are lost.
void WritePixel(std::uint8_t* bytes, std::uint32_t count, std::uint32_t pixel) {
    for (std::uint32_t byte = 0; byte < count; ++byte) bytes[byte] = static_cast<std::uint8_t>(pixel >> (8 * byte));
}

// rowBytes is the payload of a row and may be smaller than either pitch. The two buffers must not
// overlap, as memcpy requires.
void CopyRows(std::uint32_t rows, std::uint64_t rowBytes, const std::uint8_t* source, std::uint32_t sourcePitch,
              std::uint8_t* destination, std::uint32_t destinationPitch) {
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::memcpy(destination + std::uint64_t{row} * destinationPitch, source + std::uint64_t{row} * sourcePitch,
                    static_cast<std::size_t>(rowBytes));
    }
}

void ConvertMasks(std::uint32_t width, std::uint32_t height, const CPixelFormat& from, const std::uint8_t* source,
                  std::uint32_t sourcePitch, const CPixelFormat& to, std::uint8_t* destination,
                  std::uint32_t destinationPitch) {
    struct ChannelMap {
        std::uint32_t sourceMask, sourceShift, sourceMax, destinationMask, destinationShift, destinationMax;
    };
    ChannelMap maps[4];
    for (std::uint32_t channel = 0; channel < 4; ++channel) {
        const auto c = static_cast<PixelChannel>(channel);
        // The maximum is the mask moved down to bit 0, for example 0xF800 >> 11 = 31. A missing
        // channel has mask and shift 0 and so a maximum of 0. The maps are built once per call,
        // outside the pixel loops.
        maps[channel] = {from.GetMask(c), from.GetShift(c), from.GetMask(c) >> from.GetShift(c),
                         to.GetMask(c),   to.GetShift(c),   to.GetMask(c) >> to.GetShift(c)};
    }
    const std::uint32_t inBytes = from.GetBytesPerPixel();
    const std::uint32_t outBytes = to.GetBytesPerPixel();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source + std::uint64_t{y} * sourcePitch;
        std::uint8_t* out = destination + std::uint64_t{y} * destinationPitch;
        for (std::uint32_t x = 0; x < width; ++x, in += inBytes, out += outBytes) {
            const std::uint32_t pixel = ReadPixel(in, inBytes);
            std::uint32_t result = 0;
            for (const ChannelMap& map : maps) {
                // Skipping a channel the source lacks also avoids a division by zero below; its
                // bits in result stay 0.
                if (map.sourceMax == 0 || map.destinationMask == 0) continue;
                // Scaling by the two maxima maps full range to full range: 31 of 31 becomes 255 of
                // 255. Values between are rounded down, so 200 at 8 bits becomes 200 * 31 / 255 =
                // 24 at 5 bits, and going back gives 24 * 255 / 31 = 197. The product is formed in
                // 64 bits so that wide masks cannot overflow it.
                const std::uint64_t value = std::uint64_t{(pixel & map.sourceMask) >> map.sourceShift} *
                                            map.destinationMax / map.sourceMax;
                result |= (static_cast<std::uint32_t>(value) << map.destinationShift) & map.destinationMask;
            }
            WritePixel(out, outBytes, result);
        }
    }
}

// r_EncodeBlocks takes no destination pitch and writes its rows of blocks without gaps. If the
// destination has the same pitch it is written directly; otherwise the blocks go to a temporary
// and are spread out. A DXT1 level 8 wide has 16 bytes per row, so a pitch of 32 takes the second
// path.
bool EncodeWithPitch(std::uint32_t width, std::uint32_t height, const std::uint8_t* source, std::uint32_t sourcePitch,
                     const CPixelFormat& to, std::uint8_t* destination, std::uint32_t destinationPitch) {
    const std::uint64_t tightPitch = to.GetPitch(width);
    if (tightPitch == destinationPitch) {
        return r_EncodeBlocks(width, height, CPixelFormat::GetA8R8G8B8(), source, sourcePitch, to, destination);
    }
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(to.GetLevelSize(width, height)));
    if (!r_EncodeBlocks(width, height, CPixelFormat::GetA8R8G8B8(), source, sourcePitch, to, blocks.data())) {
        return false;
    }
    CopyRows(to.GetRowCount(height), tightPitch, blocks.data(), static_cast<std::uint32_t>(tightPitch), destination,
             destinationPitch);
    return true;
}

}  // namespace

bool r_ConvertPixels(std::uint32_t width, std::uint32_t height, const CPixelFormat& sourceFormat,
                     const std::uint8_t* source, std::uint32_t sourcePitch, const CPixelFormat& destinationFormat,
                     std::uint8_t* destination, std::uint32_t destinationPitch) {
    const CPixelFormat& argb = CPixelFormat::GetA8R8G8B8();
    if (!sourceFormat.IsCompressed() && !destinationFormat.IsCompressed()) {
        if (sourceFormat == destinationFormat) {
            CopyRows(height, std::uint64_t{width} * sourceFormat.GetBytesPerPixel(), source, sourcePitch, destination,
                     destinationPitch);
        } else {
            ConvertMasks(width, height, sourceFormat, source, sourcePitch, destinationFormat, destination,
                         destinationPitch);
        }
        return true;
    }
    // This test must stay ahead of the general path: copying the blocks keeps them bit for bit,
    // while decoding and encoding again could change them.
    if (sourceFormat.IsCompressed() && destinationFormat == sourceFormat) {
        CopyRows(sourceFormat.GetRowCount(height), sourceFormat.GetPitch(width), source, sourcePitch, destination,
                 destinationPitch);
        return true;
    }
    // Everything else goes through A8R8G8B8.
    const std::uint32_t argbPitch = width * 4;
    std::vector<std::uint8_t> pixels;
    // An A8R8G8B8 source is used in place with its own pitch. The branches below redirect both
    // variables together when a temporary is needed.
    const std::uint8_t* argbPixels = source;
    std::uint32_t argbSourcePitch = sourcePitch;
    if (sourceFormat.IsCompressed()) {
        if (destinationFormat == argb) {
            return r_DecodeBlocks(width, height, sourceFormat, source, sourcePitch, destination, destinationPitch);
        }
        pixels.resize(std::size_t{argbPitch} * height);
        r_DecodeBlocks(width, height, sourceFormat, source, sourcePitch, pixels.data(), argbPitch);
        argbPixels = pixels.data();
        argbSourcePitch = argbPitch;
    } else if (!(sourceFormat == argb)) {
        pixels.resize(std::size_t{argbPitch} * height);
        ConvertMasks(width, height, sourceFormat, source, sourcePitch, argb, pixels.data(), argbPitch);
        argbPixels = pixels.data();
        argbSourcePitch = argbPitch;
    }
    if (destinationFormat.IsCompressed()) {
        return EncodeWithPitch(width, height, argbPixels, argbSourcePitch, destinationFormat, destination,
                               destinationPitch);
    }
    // Only a block source with an uncompressed destination other than A8R8G8B8 gets this far, so
    // argbPixels points at the decoded temporary.
    ConvertMasks(width, height, argb, argbPixels, argbSourcePitch, destinationFormat, destination, destinationPitch);
    return true;
}
