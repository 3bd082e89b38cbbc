// Pixel formats of images in system memory: the four block-compressed kinds
// and uncompressed layouts described by channel masks, with the table that
// maps them to the device's numeric format codes.
#pragma once

#include <cstdint>

enum class PixelKind : std::uint32_t {
    DXT1 = 0,
    DXT3 = 1,
    DXT5 = 2,
    DXN = 3,  // two channels (red, green) in two interpolated-alpha blocks
    Uncompressed = 4,
};

// Channel order of the mask, shift and bit-count arrays.
enum PixelChannel : std::uint32_t { kChannelRed = 0, kChannelGreen = 1, kChannelBlue = 2, kChannelAlpha = 3 };

// Four characters as a little-endian u32 ("DXT1" etc.).
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

inline constexpr std::uint32_t kFourCCDXT1 = MakeFourCC('D', 'X', 'T', '1');
inline constexpr std::uint32_t kFourCCDXT3 = MakeFourCC('D', 'X', 'T', '3');
inline constexpr std::uint32_t kFourCCDXT5 = MakeFourCC('D', 'X', 'T', '5');
inline constexpr std::uint32_t kFourCCDXN = MakeFourCC('D', 'X', 'N', ' ');

class CPixelFormat {
public:
    // A8R8G8B8.
    constexpr CPixelFormat() { SetMasks(4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u); }
    static constexpr CPixelFormat MakeBlock(PixelKind kind) {
        CPixelFormat format;
        format.kind_ = kind;
        format.bytesPerPixel_ = 0;
        for (int channel = 0; channel < 4; ++channel) {
            format.masks_[channel] = format.shifts_[channel] = format.bitCounts_[channel] = 0;
        }
        return format;
    }
    // Shifts and bit counts come from the bits each mask adds to the masks
    // before it (red, green, blue, alpha).
    static constexpr CPixelFormat MakeMasks(std::uint32_t bytesPerPixel, std::uint32_t red, std::uint32_t green,
                                            std::uint32_t blue, std::uint32_t alpha) {
        CPixelFormat format;
        format.SetMasks(bytesPerPixel, red, green, blue, alpha);
        return format;
    }

    static const CPixelFormat& GetA8R8G8B8();
    static const CPixelFormat& GetX8R8G8B8();
    static const CPixelFormat& GetR8G8B8();
    static const CPixelFormat& GetR5G6B5();
    static const CPixelFormat& GetX1R5G5B5();
    static const CPixelFormat& GetA1R5G5B5();
    static const CPixelFormat& GetA4R4G4B4();
    static const CPixelFormat& GetDXT1();
    static const CPixelFormat& GetDXT3();
    static const CPixelFormat& GetDXT5();
    static const CPixelFormat& GetDXN();

    PixelKind GetKind() const { return kind_; }
    bool IsCompressed() const { return kind_ != PixelKind::Uncompressed; }
    std::uint32_t GetBytesPerPixel() const { return bytesPerPixel_; }
    std::uint32_t GetMask(PixelChannel channel) const { return masks_[channel]; }
    std::uint32_t GetShift(PixelChannel channel) const { return shifts_[channel]; }
    std::uint32_t GetBitCount(PixelChannel channel) const { return bitCounts_[channel]; }
    // Bytes of one 4 x 4 block (block kinds only; 0 otherwise).
    std::uint32_t GetBlockBytes() const;
    // The FourCC of a block kind, 0 for uncompressed.
    std::uint32_t GetFourCC() const;

    // Bytes per row (block kinds: per row of blocks); uncompressed rows are
    // padded to 4 bytes.
    std::uint64_t GetPitch(std::uint32_t width) const;
    // Rows of a level: pixel rows, or rows of blocks.
    std::uint32_t GetRowCount(std::uint32_t height) const;
    std::uint64_t GetLevelSize(std::uint32_t width, std::uint32_t height) const;

    // Kinds equal and, uncompressed, the same bytes per pixel and masks.
    bool operator==(const CPixelFormat& other) const;

private:
    constexpr void SetMasks(std::uint32_t bytesPerPixel, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                            std::uint32_t alpha) {
        kind_ = PixelKind::Uncompressed;
        bytesPerPixel_ = bytesPerPixel;
        masks_[kChannelRed] = red;
        masks_[kChannelGreen] = green;
        masks_[kChannelBlue] = blue;
        masks_[kChannelAlpha] = alpha;
        std::uint32_t claimed = 0;
        for (int channel = 0; channel < 4; ++channel) {
            const std::uint32_t own = masks_[channel] & ~claimed;
            claimed |= masks_[channel];
            std::uint32_t shift = 0;
            std::uint32_t count = 0;
            for (std::uint32_t bit = 32; bit-- > 0;) {
                if (own & (1u << bit)) {
                    shift = bit;
                    ++count;
                }
            }
            shifts_[channel] = shift;
            bitCounts_[channel] = count;
        }
    }

    PixelKind kind_ = PixelKind::Uncompressed;
    std::uint32_t bytesPerPixel_ = 0;
    std::uint32_t masks_[4] = {};
    std::uint32_t shifts_[4] = {};
    std::uint32_t bitCounts_[4] = {};
};

// Numeric device format codes of the table.
namespace d3dfmt {
inline constexpr std::uint32_t R8G8B8 = 20;
inline constexpr std::uint32_t A8R8G8B8 = 21;
inline constexpr std::uint32_t X8R8G8B8 = 22;
inline constexpr std::uint32_t R5G6B5 = 23;
inline constexpr std::uint32_t X1R5G5B5 = 24;
inline constexpr std::uint32_t A1R5G5B5 = 25;
inline constexpr std::uint32_t A4R4G4B4 = 26;
inline constexpr std::uint32_t R3G3B2 = 27;
inline constexpr std::uint32_t A8 = 28;
inline constexpr std::uint32_t A8R3G3B2 = 29;
inline constexpr std::uint32_t X4R4G4B4 = 30;
inline constexpr std::uint32_t A2B10G10R10 = 31;
inline constexpr std::uint32_t A8B8G8R8 = 32;
inline constexpr std::uint32_t X8B8G8R8 = 33;
inline constexpr std::uint32_t G16R16 = 34;
inline constexpr std::uint32_t A2R10G10B10 = 35;
}  // namespace d3dfmt

struct PixelFormatEntry {
    std::uint32_t code;
    CPixelFormat format;
};

inline constexpr std::uint32_t kPixelFormatTableSize = 19;
// Searched in order; the first entry equal to a format gives its code.
extern const PixelFormatEntry g_PixelFormatTable[kPixelFormatTableSize];

// The code of a format in the table; false for formats that cannot become
// textures (DXN among them).
bool r_FindD3DFormat(const CPixelFormat& format, std::uint32_t* code);
