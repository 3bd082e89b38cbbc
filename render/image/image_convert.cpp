// Whole-image conversion and mip generation.
#include <cstring>

#include "render/image/pixel_convert.h"
#include "render/image/texture_image.h"

namespace {

// Texels are 4 bytes wide here, so the level must already be in a 32-bit format. memcpy allows a
// level at any alignment, and the row offset is computed in 64 bits so that large levels do not
// wrap.
std::uint32_t ReadTexel(const std::uint8_t* level, std::uint32_t pitch, std::uint32_t x, std::uint32_t y) {
    std::uint32_t texel;
    std::memcpy(&texel, level + std::uint64_t{y} * pitch + std::uint64_t{x} * 4, 4);
    return texel;
}

// Per-channel sum of the texels, shifted right.
std::uint32_t Average(const std::uint32_t* texels, int count, int shift) {
    std::uint32_t result = 0;
    for (int channel = 0; channel < 32; channel += 8) {
        std::uint32_t sum = 0;
        for (int index = 0; index < count; ++index) sum += (texels[index] >> channel) & 0xFFu;
        // count must be 1 << shift for this to be a mean. The remainder is dropped: 255 and 0 sum
        // to 255, and 255 >> 1 gives 127. Channels are summed apart, so no carry passes from one
        // to the next.
        result |= ((sum >> shift) & 0xFFu) << channel;
    }
    return result;
}

// One texel of a 2D level from the level above: 2 x 2, or the pair that
// exists when that level is one texel wide or high.
std::uint32_t Filter2D(const std::uint8_t* source, const ImageSurface& from, std::uint32_t x, std::uint32_t y) {
    std::uint32_t texels[4];
    if (from.width == 1) {
        texels[0] = ReadTexel(source, from.pitch, 0, 2 * y);
        texels[1] = ReadTexel(source, from.pitch, 0, 2 * y + 1);
        return Average(texels, 2, 1);
    }
    if (from.height == 1) {
        texels[0] = ReadTexel(source, from.pitch, 2 * x, 0);
        texels[1] = ReadTexel(source, from.pitch, 2 * x + 1, 0);
        return Average(texels, 2, 1);
    }
    // Each target texel covers its own 2 x 2 square. If the level above is 5 wide and this one 2,
    // columns 0 to 3 are read and column 4 adds nothing.
    texels[0] = ReadTexel(source, from.pitch, 2 * x, 2 * y);
    texels[1] = ReadTexel(source, from.pitch, 2 * x + 1, 2 * y);
    texels[2] = ReadTexel(source, from.pitch, 2 * x, 2 * y + 1);
    texels[3] = ReadTexel(source, from.pitch, 2 * x + 1, 2 * y + 1);
    return Average(texels, 4, 2);
}

// Two slices into one: 2 x 2 x 2, or the 2 x 2 that exist when the level
// above is one texel wide or high.
std::uint32_t Filter3D(const std::uint8_t* front, const std::uint8_t* back, const ImageSurface& from, std::uint32_t x,
                       std::uint32_t y) {
    std::uint32_t texels[8];
    if (from.width == 1 || from.height == 1) {
        // The side of width 1 keeps a fixed coordinate of 0 and the other side supplies the pair,
        // so each slice gives two texels and the mean is over four.
        const bool column = from.width == 1;
        const std::uint32_t x0 = column ? 0 : 2 * x, x1 = column ? 0 : 2 * x + 1;
        const std::uint32_t y0 = column ? 2 * y : 0, y1 = column ? 2 * y + 1 : 0;
        texels[0] = ReadTexel(front, from.pitch, x0, y0);
        texels[1] = ReadTexel(front, from.pitch, x1, y1);
        texels[2] = ReadTexel(back, from.pitch, x0, y0);
        texels[3] = ReadTexel(back, from.pitch, x1, y1);
        return Average(texels, 4, 2);
    }
    int count = 0;
    // Both slices are read with the size and pitch of from, so they must belong to the same level.
    for (const std::uint8_t* slice : {front, back}) {
        for (std::uint32_t dy = 0; dy < 2; ++dy) {
            for (std::uint32_t dx = 0; dx < 2; ++dx) texels[count++] = ReadTexel(slice, from.pitch, 2 * x + dx, 2 * y + dy);
        }
    }
    return Average(texels, 8, 3);
}

}  // namespace

bool CTextureImage::ConvertTo(const CPixelFormat& format, CTextureImage& target) const {
    // The target is rebuilt while this image is still being read, so it has to be a different
    // object.
    if (&target == this || IsLocked() || target.IsLocked() || kind_ == ImageKind::Empty) return false;
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    GetDimensions(&width, &height, &faces, &levels);
    bool made = false;
    switch (kind_) {
        case ImageKind::Texture2D: made = target.Create(format, width, height, levels); break;
        case ImageKind::Cube: made = target.CreateCube(format, width, levels); break;
        // For a volume the face count is its number of slices and is passed on as the depth. A
        // cube needs only the width, since its faces are square.
        case ImageKind::Volume: made = target.CreateVolume(format, width, height, faces, levels); break;
        case ImageKind::Empty: break;
    }
    if (!made) return false;
    for (ImageSurface& out : target.surfaces_) {
        // Surfaces are paired by face and level instead of by position, and each side uses its own
        // offset and pitch, because both change with the format.
        const ImageSurface* const in = FindSurface(out.face, out.level);
        if (!in || !r_ConvertPixels(in->width, in->height, format_, data_.get() + in->offset, in->pitch, format,
                                    target.SurfaceBytes(out), out.pitch)) {
            // One failed surface discards the whole target, so the caller does not receive a
            // partly converted image.
            target.Free();
            return false;
        }
    }
    return true;
}

bool CTextureImage::ConvertInPlace(const CPixelFormat& format) {
    if (IsLocked()) return false;
    if (format == format_) return true;
    CTextureImage converted;
    // The work is done in a separate image that is swapped in only after every surface has
    // converted, so a failed conversion leaves this image as it was.
    return ConvertTo(format, converted) && Swap(converted);
}

// Fills every level below the top from the one above it. The pixels must already be A8R8G8B8,
// which GenerateMips arranges, and surfaces_ must list the surfaces of a level after those they
// are built from, since each result is the input of the next level. On false, some levels may
// already be overwritten.
bool r_GenerateImageMips(CTextureImage& image) {
    for (ImageSurface& to : image.surfaces_) {
        if (to.level == 0) continue;
        std::uint8_t* const destination = image.SurfaceBytes(to);
        if (image.kind_ == ImageKind::Volume) {
            // In a volume, face is the slice number: slice 1 of a level is made from slices 2 and
            // 3 of the level above.
            const std::int64_t front = image.FindIndex(2 * to.face, to.level - 1);
            const std::int64_t back = image.FindIndex(2 * to.face + 1, to.level - 1);
            if (front < 0) return false;
            const ImageSurface& from = image.surfaces_[static_cast<std::size_t>(front)];
            const std::uint8_t* const frontBytes = image.data_.get() + from.offset;
            // Once the level above is down to a single slice there is no depth left to halve, and
            // only width and height are filtered.
            const bool oneSlice = image.FindIndex(1, to.level - 1) < 0;
            for (std::uint32_t y = 0; y < to.height; ++y) {
                for (std::uint32_t x = 0; x < to.width; ++x) {
                    std::uint32_t texel;
                    if (oneSlice || back < 0) {
                        texel = Filter2D(frontBytes, from, x, y);
                    } else {
                        const ImageSurface& behind = image.surfaces_[static_cast<std::size_t>(back)];
                        texel = Filter3D(frontBytes, image.data_.get() + behind.offset, from, x, y);
                    }
                    std::memcpy(destination + std::uint64_t{y} * to.pitch + std::uint64_t{x} * 4, &texel, 4);
                }
            }
            continue;
        }
        // Each face is filtered from its own texels only; cube faces do not blend across their
        // shared edges.
        const std::int64_t above = image.FindIndex(to.face, to.level - 1);
        if (above < 0) return false;
        const ImageSurface& from = image.surfaces_[static_cast<std::size_t>(above)];
        const std::uint8_t* const source = image.data_.get() + from.offset;
        for (std::uint32_t y = 0; y < to.height; ++y) {
            for (std::uint32_t x = 0; x < to.width; ++x) {
                const std::uint32_t texel = Filter2D(source, from, x, y);
                std::memcpy(destination + std::uint64_t{y} * to.pitch + std::uint64_t{x} * 4, &texel, 4);
            }
        }
    }
    return true;
}

bool CTextureImage::GenerateMips() {
    if (IsLocked() || kind_ == ImageKind::Empty) return false;
    // A copy is needed because the conversion below changes format_.
    const CPixelFormat original = format_;
    if (!ConvertInPlace(CPixelFormat::GetA8R8G8B8())) return false;
    const bool built = r_GenerateImageMips(*this);
    // The conversion back comes first in the expression so that it runs even when building failed.
    // With the operands exchanged, a failed build would leave the image in A8R8G8B8.
    return ConvertInPlace(original) && built;
}
