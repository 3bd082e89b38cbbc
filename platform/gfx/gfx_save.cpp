// Surfaces and textures saved to files, for screenshots and cube maps. Only
// the 32-bit RGB formats the renderer saves are written; DDS, BMP, TGA, PNG
// and JPEG.
#include <cstring>
#include <string>
#include <vector>

#include "core/os/disk_file.h"
#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gfx_effect.h"
#include "platform/image/jpeg_encode.h"
#include "platform/image/png_encode.h"

namespace gfx {
namespace {

// Saves 32-bit surfaces and textures as image files by building the whole file in memory and
// writing it once at the end. SaveSurfaceToFile checks its arguments, copies the chosen area out
// of a read-only lock and passes the packed pixels to EncodeImage, which picks the container.
// SaveTextureToFile writes DDS and appends level after level behind a single header. Both write no
// file when a lock fails, because the disk is touched last. Numbers in headers go out low byte
// first, whatever the byte order of the machine.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so 0x11223344 becomes the bytes 44 33 22 11.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

// Both formats take 4 bytes per pixel, stored blue, green, red, then alpha or filler. AppendRows
// and the headers below rely on that layout, so admitting another format here means changing them
// too.
bool IsSavedFormat(Format format) { return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8; }

// Rows of width x 4 bytes from the top, copied out of a lock.
void AppendRows(const LockedRect& locked, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out) {
    for (std::uint32_t row = 0; row < height; ++row) {
        // The row is widened to 64 bits before the multiplication, so a large surface does not
        // overflow and a negative pitch still steps correctly.
        const auto* in = static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::int64_t>(row) * locked.pitch;
        // Takes the pixels and leaves the padding: with width 3 and pitch 16, 12 bytes are copied
        // and 4 skipped.
        out.insert(out.end(), in, in + std::size_t{width} * 4);
    }
}

// "DDS " and its header for 32-bit RGB data; caps2 marks a cube.
void AppendDDSHeader(std::vector<std::uint8_t>& out, Format format, std::uint32_t width, std::uint32_t height,
                     std::uint32_t levels, bool cube) {
    const bool alpha = format == FMT_A8R8G8B8;
    // A cube or a mip chain is more than one surface, which the caps field has to declare.
    const bool complex = cube || levels > 1;
    Put32(out, 0x20534444u);
    Put32(out, 124);
    // Gives 0x100F for a single level and 0x2100F with mips; the mip bit and the count written
    // further down depend on the same test and must agree.
    Put32(out, 0x1007u | 0x8u | (levels > 1 ? 0x20000u : 0));  // caps, sizes, pixel format, pitch, mip count
    Put32(out, height);
    Put32(out, width);
    // The pitch of the packed rows that AppendRows produces, not the pitch of the lock.
    Put32(out, width * 4);
    Put32(out, 0);  // depth
    Put32(out, levels > 1 ? levels : 0);
    for (int reserved = 0; reserved < 11; ++reserved) Put32(out, 0);
    Put32(out, 32);
    // The alpha bit here and the alpha mask below go together. For X8R8G8B8 both are left out, so
    // a reader ignores the fourth byte.
    Put32(out, 0x40u | (alpha ? 0x1u : 0));
    Put32(out, 0);  // FourCC
    Put32(out, 32);
    Put32(out, 0x00FF0000u);
    Put32(out, 0x0000FF00u);
    Put32(out, 0x000000FFu);
    Put32(out, alpha ? 0xFF000000u : 0);
    // A plain 2D texture gives 0x1000, one with mips 0x401008, and a cube with one level 0x1008.
    Put32(out, 0x1000u | (complex ? 0x8u : 0) | (levels > 1 ? 0x400000u : 0));
    Put32(out, cube ? 0xFE00u : 0);
    for (int reserved = 0; reserved < 3; ++reserved) Put32(out, 0);
}

// BMP keeps rows from the bottom; TGA is told they start at the top.
std::vector<std::uint8_t> EncodeImage(ImageFileFormat file, Format format, std::uint32_t width, std::uint32_t height,
                                      std::vector<std::uint8_t> pixels) {
    std::vector<std::uint8_t> out;
    const std::uint32_t bytes = width * height * 4;
    if (format == FMT_X8R8G8B8) {
        // The fourth byte of X8R8G8B8 has no defined value. It is set to opaque because the PNG,
        // BMP and TGA outputs carry it as alpha, and leftover bytes could make the picture
        // transparent. The vector was passed by value, so editing it here is local.
        for (std::size_t texel = 3; texel < pixels.size(); texel += 4) pixels[texel] = 0xFF;
    }
    if (file == IFF_PNG) {
        png_EncodeBGRA(pixels.data(), width, height, &out);
    } else if (file == IFF_JPG) {
        jpeg_EncodeBGRA(pixels.data(), width, height, kJpegDefaultQuality, &out);
    } else if (file == IFF_DDS) {
        AppendDDSHeader(out, format, width, height, 1, false);
        out.insert(out.end(), pixels.begin(), pixels.end());
    } else if (file == IFF_BMP) {
        out.push_back('B');
        out.push_back('M');
        // 54 is the 14-byte file header plus the 40-byte info header, so a 2 x 2 image gives 54 +
        // 16 = 70. Rows of 4-byte pixels already meet BMP's 4-byte row alignment and need no
        // padding.
        Put32(out, 54 + bytes);
        Put32(out, 0);
        Put32(out, 54);
        Put32(out, 40);
        Put32(out, width);
        Put32(out, height);
        Put16(out, 1);
        Put16(out, 32);
        for (int field = 0; field < 6; ++field) Put32(out, 0);  // uncompressed, default sizes and palette
        // Tests before it decrements, so the unsigned row runs height - 1 down to 0 and the body
        // never sees it wrapped.
        for (std::uint32_t row = height; row-- > 0;) {
            const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * width * 4);
            out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(std::size_t{width} * 4));
        }
    } else {
        // TGA, the one format left, since SaveSurfaceToFile refuses values past IFF_DDS. Sizes
        // have 16 bits, low byte first: a width of 640 is stored as 0x80, 0x02. The last byte
        // combines 8 alpha bits with the top-left origin, so rows need no flipping.
        const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                                         static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
                                         32, 0x28};
        out.insert(out.end(), header, header + sizeof(header));
        out.insert(out.end(), pixels.begin(), pixels.end());
    }
    return out;
}

Result WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    return plat_WriteWholeFile(name, bytes.data(), bytes.size()) ? OK : ERR_INVALIDCALL;
}

}  // namespace

// Returns NOTAVAILABLE for a file type or pixel format that is not supported, and INVALIDCALL for
// bad arguments and for failures while locking, encoding or writing.
Result SaveSurfaceToFile(const char* name, ImageFileFormat file, ISurface* surface, const void*, const Rect* rect) {
    if (!name || !*name || !surface) return ERR_INVALIDCALL;
    if (file > IFF_DDS) return ERR_NOTAVAILABLE;
    SurfaceDesc desc;
    if (Failed(surface->GetDesc(&desc))) return ERR_INVALIDCALL;
    if (!IsSavedFormat(desc.format)) return ERR_NOTAVAILABLE;
    const Rect whole{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
    const Rect area = rect ? *rect : whole;
    // Refuses an area that is empty, reversed or outside the surface, without clipping it. This
    // makes the unsigned width and height below at least 1. The TGA limit is there because its
    // header would cut larger sizes to 16 bits.
    if (area.left < 0 || area.top < 0 || area.right > whole.right || area.bottom > whole.bottom ||
        area.left >= area.right || area.top >= area.bottom || (file == IFF_TGA && (area.right - area.left > 0xFFFF ||
                                                                                   area.bottom - area.top > 0xFFFF))) {
        return ERR_INVALIDCALL;
    }
    const auto width = static_cast<std::uint32_t>(area.right - area.left);
    const auto height = static_cast<std::uint32_t>(area.bottom - area.top);
    LockedRect locked;
    // The lock covers the area alone, so locked.bits points at its top left pixel and AppendRows
    // starts there without an offset.
    if (Failed(surface->LockRect(&locked, &area, lock::READONLY))) return ERR_INVALIDCALL;
    std::vector<std::uint8_t> pixels;
    AppendRows(locked, width, height, pixels);
    // The pixels are copied by now, so the surface is free again before the slower encoding and
    // disk write.
    surface->UnlockRect();
    const std::vector<std::uint8_t> encoded = EncodeImage(file, desc.format, width, height, std::move(pixels));
    // An encoder that refused writes no file.
    return encoded.empty() ? ERR_INVALIDCALL : WriteFile(name, encoded);
}

Result SaveTextureToFile(const char* name, ImageFileFormat file, IBaseTexture* texture, const void*) {
    if (!name || !*name || !texture) return ERR_INVALIDCALL;
    if (file != IFF_DDS) return ERR_NOTAVAILABLE;
    const ResourceType type = texture->GetType();
    if (type != RTYPE_TEXTURE && type != RTYPE_CUBETEXTURE) return ERR_NOTAVAILABLE;
    const bool cube = type == RTYPE_CUBETEXTURE;
    // Exactly one of flat and faces is non-null, and cube says which. The casts hold because
    // GetType was checked above.
    auto* const flat = cube ? nullptr : static_cast<ITexture*>(texture);
    auto* const faces = cube ? static_cast<ICubeTexture*>(texture) : nullptr;
    const std::uint32_t levels = texture->GetLevelCount();
    SurfaceDesc top;
    // The level count is tested first, so level 0 is not asked for when there is none.
    if (levels == 0 || Failed(cube ? faces->GetLevelDesc(0, &top) : flat->GetLevelDesc(0, &top))) return ERR_INVALIDCALL;
    if (!IsSavedFormat(top.format)) return ERR_NOTAVAILABLE;
    std::vector<std::uint8_t> out;
    AppendDDSHeader(out, top.format, top.width, top.height, levels, cube);
    // Face by face, each with all its levels: the order of a DDS file.
    for (std::uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
        for (std::uint32_t level = 0; level < levels; ++level) {
            SurfaceDesc desc;
            LockedRect locked;
            const Result described = cube ? faces->GetLevelDesc(level, &desc) : flat->GetLevelDesc(level, &desc);
            // Locks only when the level could be described. On failure nothing stays locked, since
            // the previous level was unlocked at the end of its turn.
            const Result result = Failed(described) ? described
                                  : cube ? faces->LockRect(static_cast<CubeFace>(face), level, &locked, nullptr, lock::READONLY)
                                         : flat->LockRect(level, &locked, nullptr, lock::READONLY);
            if (Failed(result)) return ERR_INVALIDCALL;
            // Uses the level's own size: a 4 x 4 texture with 3 levels appends 64, 16 and 4 bytes,
            // which with the 128 bytes of magic and header makes a file of 212.
            AppendRows(locked, desc.width, desc.height, out);
            if (cube) {
                faces->UnlockRect(static_cast<CubeFace>(face), level);
            } else {
                flat->UnlockRect(level);
            }
        }
    }
    return WriteFile(name, out);
}

}  // namespace gfx
