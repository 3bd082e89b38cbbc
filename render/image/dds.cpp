/*
 * Turns a DDS stream into a CTextureImage and an image back into DDS bytes. Reading parses the
 * header, lets ReadShape check it and reduce it to a FileShape, compares the summed surface sizes
 * with what the stream has left, and only then creates and fills the image. Each failure on that
 * path goes through Refuse, which empties the image. Writing builds a header from the image,
 * serialises it and sends the image's whole data block after it.
 */
#include "render/image/dds.h"

#include "core/errors/error_report.h"

namespace {

std::uint32_t GetU32(const std::uint8_t* bytes) {
    // Little-endian whatever the host. The top byte is widened to unsigned first, because 128 or
    // more shifted by 24 does not fit a signed int. Bytes 44 44 53 20 (hex) give 0x20534444.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
}

void PutU32(std::uint8_t* bytes, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) bytes[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// Returns false so that r_ReadDDS can log, empty the image and leave in one statement.
bool Refuse(CTextureImage& image, const char* check) {
    sys_DebugPrint("r_ReadDDS: refused, %s", check);
    image.Free();
    return false;
}

// Levels of a chain down to 1 x 1 (x 1): the most a file may hold.
std::uint32_t CountFileChain(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    // The longest side alone sets the length: 256 x 64 x 1 is halved eight times and gives 9
    // levels, and a side of 5 goes 5, 2, 1 and gives 3.
    std::uint32_t largest = width > height ? width : height;
    if (depth > largest) largest = depth;
    std::uint32_t levels = 1;
    while (largest > 1) {
        largest /= 2;
        ++levels;
    }
    return levels;
}

// The checked header in the form the surface walk needs. The defaults describe a flat texture with
// one level; depth is above 1 only for volumes, and faces is 6 only for cubes.
struct FileShape {
    ImageKind kind = ImageKind::Texture2D;
    CPixelFormat format;
    std::uint32_t width = 0, height = 0, depth = 1, faces = 1, levels = 1;
};

// Calls visit(face or slice, level, bytes) for every surface of the file, in
// file order; stops at the first false.
template <typename Visit>
bool ForEachFileSurface(const FileShape& shape, Visit&& visit) {
    // Volumes are stored level by level, with all slices of a level together, and the slice count
    // shrinks with the level. A depth of 4 with three levels makes 4 + 2 + 1 = 7 visits.
    if (shape.kind == ImageKind::Volume) {
        std::uint32_t w = shape.width, h = shape.height, d = shape.depth;
        for (std::uint32_t level = 0; level < shape.levels; ++level) {
            const std::uint64_t bytes = shape.format.GetLevelSize(w, h);
            for (std::uint32_t slice = 0; slice < d; ++slice) {
                if (!visit(slice, level, bytes)) return false;
            }
            w = r_HalveSide(w);
            h = r_HalveSide(h);
            d = r_HalveSide(d);
        }
        return true;
    }
    // Here the order is turned round: one face brings its whole mip chain before the next face
    // starts, so the sides are set back to full size for each face.
    for (std::uint32_t face = 0; face < shape.faces; ++face) {
        std::uint32_t w = shape.width, h = shape.height;
        for (std::uint32_t level = 0; level < shape.levels; ++level) {
            if (!visit(face, level, shape.format.GetLevelSize(w, h))) return false;
            w = r_HalveSide(w);
            h = r_HalveSide(h);
        }
    }
    return true;
}

// Moves on by reading into a scratch buffer, so it needs nothing but Read from the stream. 10000
// bytes go as 4096, 4096 and 1808; zero bytes succeed without a read.
bool Skip(IInStream* stream, std::uint64_t bytes) {
    std::uint8_t scratch[4096];
    while (bytes > 0) {
        const std::uint32_t step = bytes < sizeof(scratch) ? static_cast<std::uint32_t>(bytes) : sizeof(scratch);
        if (stream->Read(scratch, step) != QV_OK) return false;
        bytes -= step;
    }
    return true;
}

// Null when the header passes; else the name of the failed check.
const char* ReadShape(const DDSHeader& header, FileShape* shape) {
    if (header.size != kDDSHeaderSize) return "header size is not 124";
    // All the required bits must be set, hence the comparison with the whole mask and not with
    // zero.
    if ((header.flags & dds::kFlagsRequired) != dds::kFlagsRequired) return "caps, height, width or pixel format flag missing";
    if (!(header.caps & dds::kCapsTexture)) return "texture caps missing";
    const DDSPixelFormat& pixels = header.pixelFormat;
    if (pixels.size != kDDSPixelFormatSize) return "pixel format size is not 32";
    // FourCC is tested first, so a header with both flags set is taken as compressed and its masks
    // are ignored.
    if (pixels.flags & dds::kPixelFourCC) {
        switch (pixels.fourCC) {
            case kFourCCDXT1: shape->format = CPixelFormat::GetDXT1(); break;
            case kFourCCDXT3: shape->format = CPixelFormat::GetDXT3(); break;
            case kFourCCDXT5: shape->format = CPixelFormat::GetDXT5(); break;
            case kFourCCDXN: shape->format = CPixelFormat::GetDXN(); break;
            default: return "unsupported FourCC";
        }
    } else if (pixels.flags & dds::kPixelRGB) {
        const std::uint32_t bits = pixels.rgbBitCount;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return "RGB bit count is not 8, 16, 24 or 32";
        // The alpha mask counts only when the alpha flag is set; otherwise 0 is passed, whatever
        // the field holds.
        shape->format = CPixelFormat::MakeMasks(bits / 8, pixels.redMask, pixels.greenMask, pixels.blueMask,
                                                (pixels.flags & dds::kPixelAlphaPixels) ? pixels.alphaMask : 0);
    } else {
        return "pixel format neither FourCC nor RGB";
    }
    // Sides are bounded before anything is computed from them, which keeps the chain count and the
    // size sums in range.
    if (header.width == 0 || header.height == 0) return "zero width or height";
    if (header.width > dds::kMaxSide || header.height > dds::kMaxSide) return "side above 16384";
    shape->width = header.width;
    shape->height = header.height;
    const bool mipMapped = (header.flags & dds::kFlagMipMapCount) &&
                           (header.caps & (dds::kCapsMipMap | dds::kCapsComplex)) == (dds::kCapsMipMap | dds::kCapsComplex);
    // The mip count is believed only when its flag and both caps bits are set, and counts of 0 and
    // 1 both mean a single level. A file that fails this test is read as its top level only.
    shape->levels = mipMapped && header.mipMapCount > 1 ? header.mipMapCount : 1;
    if (header.caps2 & dds::kCaps2Volume) {
        shape->kind = ImageKind::Volume;
        // Without the depth flag, or with a depth of 0, the volume has one slice. The volume bit
        // is tested before the cube bit and so wins if both are set.
        shape->depth = (header.flags & dds::kFlagDepth) && header.depth > 1 ? header.depth : 1;
        if (shape->depth > dds::kMaxDepth) return "depth above 2048";
    } else if (header.caps2 & dds::kCaps2CubeMap) {
        // A partial cube is refused, so the face count can be fixed at 6 below. Faces must be
        // square because CreateCube takes a single side.
        if ((header.caps2 & dds::kCaps2AllFaces) != dds::kCaps2AllFaces) return "cube map without all six faces";
        if (header.width != header.height) return "cube map faces not square";
        shape->kind = ImageKind::Cube;
        shape->faces = 6;
    }
    // Comes last because it needs the depth of a volume. A 16 x 16 texture may have 5 levels and
    // is refused with 6; this also bounds the loops in ForEachFileSurface.
    if (shape->levels > CountFileChain(shape->width, shape->height, shape->depth)) return "mip count beyond the full chain";
    return nullptr;
}

}  // namespace

// 31 fields of 4 bytes fill the 124 bytes exactly. Going field by field keeps the result free of
// the host's byte order, and the list must stay in the same order as the one in r_ParseDDSHeader.
void r_SerializeDDSHeader(const DDSHeader& header, std::uint8_t bytes[kDDSHeaderSize]) {
    const std::uint32_t fields[31] = {
        header.size, header.flags, header.height, header.width, header.pitchOrLinearSize, header.depth,
        header.mipMapCount, header.reserved1[0], header.reserved1[1], header.reserved1[2], header.reserved1[3],
        header.reserved1[4], header.reserved1[5], header.reserved1[6], header.reserved1[7], header.reserved1[8],
        header.reserved1[9], header.reserved1[10], header.pixelFormat.size, header.pixelFormat.flags,
        header.pixelFormat.fourCC, header.pixelFormat.rgbBitCount, header.pixelFormat.redMask,
        header.pixelFormat.greenMask, header.pixelFormat.blueMask, header.pixelFormat.alphaMask, header.caps,
        header.caps2, header.caps3, header.caps4, header.reserved2};
    for (int field = 0; field < 31; ++field) PutU32(bytes + 4 * field, fields[field]);
}

// Copies raw values without judging them; ReadShape does the checking, so nothing may rely on the
// header before that.
void r_ParseDDSHeader(const std::uint8_t bytes[kDDSHeaderSize], DDSHeader* header) {
    std::uint32_t* const fields[31] = {
        &header->size, &header->flags, &header->height, &header->width, &header->pitchOrLinearSize, &header->depth,
        &header->mipMapCount, &header->reserved1[0], &header->reserved1[1], &header->reserved1[2],
        &header->reserved1[3], &header->reserved1[4], &header->reserved1[5], &header->reserved1[6],
        &header->reserved1[7], &header->reserved1[8], &header->reserved1[9], &header->reserved1[10],
        &header->pixelFormat.size, &header->pixelFormat.flags, &header->pixelFormat.fourCC,
        &header->pixelFormat.rgbBitCount, &header->pixelFormat.redMask, &header->pixelFormat.greenMask,
        &header->pixelFormat.blueMask, &header->pixelFormat.alphaMask, &header->caps, &header->caps2,
        &header->caps3, &header->caps4, &header->reserved2};
    for (int field = 0; field < 31; ++field) *fields[field] = GetU32(bytes + 4 * field);
}

bool r_ReadDDS(IInStream* stream, CTextureImage& image) {
    if (!stream) return Refuse(image, "no stream");
    std::uint8_t magic[4];
    if (stream->Read(magic, 4) != QV_OK) return Refuse(image, "short magic");
    if (GetU32(magic) != kDDSMagic) return Refuse(image, "magic is not \"DDS \"");
    std::uint8_t bytes[kDDSHeaderSize];
    if (stream->Read(bytes, kDDSHeaderSize) != QV_OK) return Refuse(image, "short header");
    DDSHeader header;
    r_ParseDDSHeader(bytes, &header);
    FileShape shape;
    if (const char* const failed = ReadShape(header, &shape)) return Refuse(image, failed);

    // Every size is known from the header: refuse before allocating what the
    // stream cannot hold.
    std::uint64_t fileBytes = 0;
    // The visitor only adds and never stops the walk, so the result is not needed. The sum is 64
    // bits wide because the limits allow it: the top level of a 16384 x 16384 x 2048 volume at 4
    // bytes per pixel is 2^41 bytes.
    ForEachFileSurface(shape, [&](std::uint32_t, std::uint32_t, std::uint64_t bytesOfSurface) {
        fileBytes += bytesOfSurface;
        return true;
    });
    const std::uint64_t length = stream->GetLen();
    const std::uint64_t position = stream->GetPos();
    // A position beyond the end counts as nothing left, where the unsigned subtraction would wrap
    // to a huge number.
    const std::uint64_t available = length > position ? length - position : 0;
    // Only too little data is refused; extra bytes after the last surface are left unread.
    if (fileBytes > available) return Refuse(image, "data beyond the end of the stream");

    bool made = false;
    switch (shape.kind) {
        case ImageKind::Volume:
            made = image.CreateVolume(shape.format, shape.width, shape.height, shape.depth, shape.levels);
            break;
        case ImageKind::Cube: made = image.CreateCube(shape.format, shape.width, shape.levels); break;
        default: made = image.Create(shape.format, shape.width, shape.height, shape.levels); break;
    }
    if (!made) return Refuse(image, "image too large or no memory");
    std::uint32_t imageLevels = 0;
    // The image is asked for its own level count, as it may differ from the file's; the choice of
    // read path below rests on it.
    image.GetDimensions(nullptr, nullptr, nullptr, &imageLevels);

    std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    if (!image.LockAll(&data, &dataSize)) return Refuse(image, "image locked");
    bool read = true;
    // With equal chains the image's block has the same layout as the file, so one read fills it
    // all.
    if (imageLevels == shape.levels) {
        read = stream->Read(data, dataSize) == QV_OK;
    } else {
        read = ForEachFileSurface(shape, [&](std::uint32_t face, std::uint32_t level, std::uint64_t bytesOfSurface) {
            // Levels the image does not keep must still be consumed: in a cube the next face
            // follows them, and without the skip it would be read from the wrong place. The level
            // test comes before FindSurface, so no surface is looked up beyond the image's chain.
            const ImageSurface* const surface = level < imageLevels ? image.FindSurface(face, level) : nullptr;
            if (!surface) return Skip(stream, bytesOfSurface);
            return stream->Read(data + surface->offset, static_cast<std::uint32_t>(bytesOfSurface)) == QV_OK;
        });
    }
    // Unlocked after good and bad reads alike, and before Refuse frees the image.
    image.UnlockAll();
    if (!read) return Refuse(image, "short read");
    return true;
}

// The header is reset first, so a false return leaves the defaults in it. For a volume, the faces
// value from GetDimensions is the slice count, which is why it ends up in the depth field.
bool r_BuildDDSHeader(const CTextureImage& image, DDSHeader* header) {
    *header = DDSHeader();
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    if (image.GetKind() == ImageKind::Empty || !image.GetDimensions(&width, &height, &faces, &levels)) return false;
    const CPixelFormat& format = image.GetFormat();
    header->size = kDDSHeaderSize;
    header->flags = dds::kFlagsRequired;
    header->caps = dds::kCapsTexture;
    header->width = width;
    header->height = height;
    // ReadShape wants the flag and both caps bits before it believes the count, so they are set
    // together. A single level leaves the count at 0, which reads back as one level.
    if (levels > 1) {
        header->mipMapCount = levels;
        header->flags |= dds::kFlagMipMapCount;
        header->caps |= dds::kCapsMipMap | dds::kCapsComplex;
    }
    DDSPixelFormat& pixels = header->pixelFormat;
    pixels.size = kDDSPixelFormatSize;
    if (format.IsCompressed()) {
        pixels.flags = dds::kPixelFourCC;
        pixels.fourCC = format.GetFourCC();
        header->flags |= dds::kFlagLinearSize;
        // The field has two meanings, told apart by the flag set with it: the byte size of the
        // whole top level for compressed formats, the bytes of one row for the others.
        header->pitchOrLinearSize = static_cast<std::uint32_t>(format.GetLevelSize(width, height));
    } else {
        pixels.flags = dds::kPixelRGB;
        pixels.rgbBitCount = 8 * format.GetBytesPerPixel();
        pixels.redMask = format.GetMask(kChannelRed);
        pixels.greenMask = format.GetMask(kChannelGreen);
        pixels.blueMask = format.GetMask(kChannelBlue);
        // Flag and mask go together, since ReadShape drops an alpha mask that comes without the
        // flag.
        if (format.GetBitCount(kChannelAlpha) != 0) {
            pixels.flags |= dds::kPixelAlphaPixels;
            pixels.alphaMask = format.GetMask(kChannelAlpha);
        }
        header->flags |= dds::kFlagPitch;
        header->pitchOrLinearSize = static_cast<std::uint32_t>(format.GetPitch(width));
    }
    if (image.GetKind() == ImageKind::Cube) {
        header->caps2 = dds::kCaps2CubeMap | dds::kCaps2AllFaces;
        // Set for a cube with one level as well. The mipmap bit stays clear then, so the file
        // still reads back with one level.
        header->caps |= dds::kCapsComplex;
    } else if (image.GetKind() == ImageKind::Volume) {
        header->caps2 = dds::kCaps2Volume;
        header->caps |= dds::kCapsComplex;
        header->flags |= dds::kFlagDepth;
        header->depth = faces;
    }
    return true;
}

// An empty or locked image fails before anything is written. Otherwise 4 + 124 = 128 bytes go out
// first and the data second, so a failure of the second write leaves the writer with a bare
// header. The image is unlocked whether or not the writes succeed.
bool r_WriteDDS(CTextureImage& image, IDDSWriter& writer) {
    DDSHeader header;
    if (!r_BuildDDSHeader(image, &header)) return false;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!image.LockAll(&data, &size)) return false;
    std::uint8_t bytes[4 + kDDSHeaderSize];
    PutU32(bytes, kDDSMagic);
    r_SerializeDDSHeader(header, bytes + 4);
    const bool written = writer.Write(bytes, sizeof(bytes)) && writer.Write(data, size);
    image.UnlockAll();
    return written;
}
