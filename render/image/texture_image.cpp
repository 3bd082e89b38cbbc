/*
 * Lays out an image as one memory block plus a table of surfaces that give the place, size and
 * pitch of each part. The three Create calls differ only in the shape they pass to Lay, which
 * fills the table first and takes memory once the total is known. Later calls reach a surface by
 * its index or by a search for face and level, and the pixels by adding the stored offset to the
 * block. Surface locks and the whole-image lock share one state and exclude each other, and Swap
 * needs both images unlocked.
 */
#include "render/image/texture_image.h"

#include <utility>

#include "core/memory/mem.h"

// A 256 x 64 block format gives 5 levels: 256 x 64, 128 x 32, 64 x 16, 32 x 8 and 16 x 4, where
// the height ends the loop. The same size uncompressed gives 9, since that loop runs until both
// sides are 1.
std::uint32_t r_CountFullChain(const CPixelFormat& format, std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    if (format.IsCompressed()) {
        // Both sides must be 5 or more, so the shorter side decides, while the uncompressed loop
        // follows the longer one.
        while (width >= 5 && height >= 5) {
            width = r_HalveSide(width);
            height = r_HalveSide(height);
            ++levels;
        }
    } else {
        while (width > 1 || height > 1) {
            width = r_HalveSide(width);
            height = r_HalveSide(height);
            ++levels;
        }
    }
    return levels;
}

// The block comes from mem_Alloc in Lay, so it has to go back through mem_Free and not delete[].
// unique_ptr does not call this for a null block.
void CTextureImage::BlockDeleter::operator()(std::uint8_t* block) const { mem_Free(block); }

bool CTextureImage::Create(const CPixelFormat& format, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels) {
    return Lay(format, ImageKind::Texture2D, width, height, 1, 1, levels);
}

bool CTextureImage::CreateCube(const CPixelFormat& format, std::uint32_t edge, std::uint32_t levels) {
    return Lay(format, ImageKind::Cube, edge, edge, 6, 1, levels);
}

bool CTextureImage::CreateVolume(const CPixelFormat& format, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t depth, std::uint32_t levels) {
    return Lay(format, ImageKind::Volume, width, height, 1, depth, levels);
}

// Works in locals and writes the members only after the allocation has succeeded, so each failure
// leaves the empty state that Free set up.
bool CTextureImage::Lay(const CPixelFormat& format, ImageKind kind, std::uint32_t width, std::uint32_t height,
                        std::uint32_t faces, std::uint32_t depth, std::uint32_t levels) {
    Free();
    if (width == 0 || height == 0 || depth == 0) return false;
    if (!format.IsCompressed() && (format.GetBytesPerPixel() == 0 || format.GetBytesPerPixel() > 4)) return false;
    const std::uint32_t fullChain = r_CountFullChain(format, width, height);
    if (levels == 0 || levels > fullChain) levels = fullChain;

    std::vector<ImageSurface> surfaces;
    std::uint64_t total = 0;
    // Appends one surface at the running total and reports whether the block still fits. Testing
    // after every surface means the next offset is at most kMaxImageDataSize, so its cast to 32
    // bits loses nothing.
    const auto add = [&](std::uint32_t face, std::uint32_t level, std::uint32_t w, std::uint32_t h) {
        ImageSurface surface;
        surface.face = face;
        surface.level = level;
        surface.width = w;
        surface.height = h;
        surface.pitch = static_cast<std::uint32_t>(format.GetPitch(w));
        surface.offset = static_cast<std::uint32_t>(total);
        total += format.GetLevelSize(w, h);
        surfaces.push_back(surface);
        return total <= kMaxImageDataSize;
    };
    // A volume stores all slices of a level before the next level, and the slice count halves too:
    // depth 8 gives 8, 4, 2, 1 slices. The other kinds store all levels of a face before the next
    // face. Offsets follow from this order, so changing it moves the pixels.
    if (kind == ImageKind::Volume) {
        std::uint32_t w = width, h = height, d = depth;
        for (std::uint32_t level = 0; level < levels; ++level) {
            for (std::uint32_t slice = 0; slice < d; ++slice) {
                if (!add(slice, level, w, h)) return false;
            }
            w = r_HalveSide(w);
            h = r_HalveSide(h);
            d = r_HalveSide(d);
        }
    } else {
        for (std::uint32_t face = 0; face < faces; ++face) {
            std::uint32_t w = width, h = height;
            for (std::uint32_t level = 0; level < levels; ++level) {
                if (!add(face, level, w, h)) return false;
                w = r_HalveSide(w);
                h = r_HalveSide(h);
            }
        }
    }
    // Asks for at least one byte, so that a null result can only mean failure.
    Block block(static_cast<std::uint8_t*>(mem_Alloc(total ? static_cast<std::size_t>(total) : 1)));
    if (!block) return false;
    format_ = format;
    kind_ = kind;
    surfaces_ = std::move(surfaces);
    data_ = std::move(block);
    dataSize_ = static_cast<std::uint32_t>(total);
    return true;
}

// Drops locks without checking them. Pointers obtained from a lock, GetSurface or GetSurfaceData
// are dead after this, and so after each Create as well.
void CTextureImage::Free() {
    format_ = CPixelFormat();
    kind_ = ImageKind::Empty;
    lockCount_ = 0;
    surfaces_.clear();
    data_.reset();
    dataSize_ = 0;
    wholeLocked_ = false;
}

// The result is signed and 64 bits wide so that -1 cannot collide with a 32-bit index.
std::int64_t CTextureImage::FindIndex(std::uint32_t face, std::uint32_t level) const {
    for (std::size_t index = 0; index < surfaces_.size(); ++index) {
        if (surfaces_[index].face == face && surfaces_[index].level == level) return static_cast<std::int64_t>(index);
    }
    return -1;
}

const ImageSurface* CTextureImage::GetSurface(std::uint32_t index) const {
    return index < surfaces_.size() ? &surfaces_[index] : nullptr;
}

const ImageSurface* CTextureImage::FindSurface(std::uint32_t face, std::uint32_t level) const {
    const std::int64_t index = FindIndex(face, level);
    return index < 0 ? nullptr : &surfaces_[static_cast<std::size_t>(index)];
}

// A non-empty table implies a block, because Lay sets both together and Free clears both.
const std::uint8_t* CTextureImage::GetSurfaceData(std::uint32_t index) const {
    return index < surfaces_.size() ? data_.get() + surfaces_[index].offset : nullptr;
}

bool CTextureImage::LockSurface(std::uint32_t face, std::uint32_t level, std::uint32_t* width,
                                std::uint32_t* height, std::uint32_t* pitch, std::uint8_t** data) {
    const std::int64_t index = FindIndex(face, level);
    if (index < 0) return false;
    return LockSurfaceByIndex(static_cast<std::uint32_t>(index), width, height, pitch, data);
}

// Different surfaces can be locked at the same time, each once. The outputs are optional, and on
// failure they are left untouched.
bool CTextureImage::LockSurfaceByIndex(std::uint32_t index, std::uint32_t* width, std::uint32_t* height,
                                       std::uint32_t* pitch, std::uint8_t** data) {
    if (index >= surfaces_.size() || wholeLocked_) return false;
    ImageSurface& surface = surfaces_[index];
    if (surface.locked) return false;
    surface.locked = true;
    ++lockCount_;
    if (width) *width = surface.width;
    if (height) *height = surface.height;
    if (pitch) *pitch = surface.pitch;
    if (data) *data = SurfaceBytes(surface);
    return true;
}

bool CTextureImage::UnlockSurface(std::uint32_t face, std::uint32_t level) {
    const std::int64_t index = FindIndex(face, level);
    return index >= 0 && UnlockSurfaceByIndex(static_cast<std::uint32_t>(index));
}

// The test of the flag keeps lockCount_ equal to the number of locked surfaces, so it cannot drop
// below 0.
bool CTextureImage::UnlockSurfaceByIndex(std::uint32_t index) {
    if (index >= surfaces_.size() || !surfaces_[index].locked) return false;
    surfaces_[index].locked = false;
    --lockCount_;
    return true;
}

bool CTextureImage::LockAll(std::uint8_t** data, std::uint32_t* size) {
    if (kind_ == ImageKind::Empty || IsLocked()) return false;
    wholeLocked_ = true;
    if (data) *data = data_.get();
    if (size) *size = dataSize_;
    return true;
}

bool CTextureImage::UnlockAll() {
    if (!wholeLocked_) return false;
    wholeLocked_ = false;
    return true;
}

// For a volume, faces is the slice count of level 0, the level with the most slices: 64 x 32 x 8
// reports 8.
bool CTextureImage::GetDimensions(std::uint32_t* width, std::uint32_t* height, std::uint32_t* faces,
                                  std::uint32_t* levels) const {
    if (surfaces_.empty()) return false;
    std::uint32_t maxWidth = 0, maxHeight = 0, maxFace = 0, maxLevel = 0;
    for (const ImageSurface& surface : surfaces_) {
        if (surface.width > maxWidth) maxWidth = surface.width;
        if (surface.height > maxHeight) maxHeight = surface.height;
        if (surface.face > maxFace) maxFace = surface.face;
        if (surface.level > maxLevel) maxLevel = surface.level;
    }
    if (width) *width = maxWidth;
    if (height) *height = maxHeight;
    if (faces) *faces = maxFace + 1;
    if (levels) *levels = maxLevel + 1;
    return true;
}

bool CTextureImage::GetLevelDimensions(std::uint32_t level, std::uint32_t* width, std::uint32_t* height) const {
    // Face or slice 0 exists at every level, and the others at that level have the same size.
    const ImageSurface* const surface = FindSurface(0, level);
    if (!surface) return false;
    if (width) *width = surface->width;
    if (height) *height = surface->height;
    return true;
}

// With levels of 64, 16 and 4 bytes on one face, firstLevel 1 gives 20. The sum has 64 bits
// because another format may need more than this image's own block could hold.
std::uint64_t CTextureImage::GetDataSize(std::uint32_t firstLevel, const CPixelFormat* format) const {
    const CPixelFormat& sized = format ? *format : format_;
    std::uint64_t total = 0;
    for (const ImageSurface& surface : surfaces_) {
        if (surface.level >= firstLevel) total += sized.GetLevelSize(surface.width, surface.height);
    }
    return total;
}

bool CTextureImage::Swap(CTextureImage& other) {
    // A locked image has handed out pointers into its block, which would then belong to the other
    // image.
    if (IsLocked() || other.IsLocked()) return false;
    std::swap(format_, other.format_);
    std::swap(kind_, other.kind_);
    std::swap(lockCount_, other.lockCount_);
    surfaces_.swap(other.surfaces_);
    data_.swap(other.data_);
    std::swap(dataSize_, other.dataSize_);
    std::swap(wholeLocked_, other.wholeLocked_);
    return true;
}
