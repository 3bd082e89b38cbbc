// An image in system memory: a pixel format, its surfaces (faces or slices
// at each mip level, in the order of a DDS file) and one data block holding
// them all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/image/pixel_format.h"

enum class ImageKind : std::uint32_t { Empty = 0, Texture2D = 1, Cube = 2, Volume = 3 };

struct ImageSurface {
    std::uint32_t face = 0;  // cube face 0-5, or volume slice; 0 for 2D
    std::uint32_t level = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0;
    bool locked = false;
    std::uint32_t offset = 0;  // into the data block
};

// The largest data block an image may hold.
inline constexpr std::uint64_t kMaxImageDataSize = 0xFFFFFFFFu;

// The next level's side: halved, never below 1.
constexpr std::uint32_t r_HalveSide(std::uint32_t side) { return side > 1 ? side / 2 : 1; }
// Levels of a full chain: to 1 x 1 uncompressed; block formats stop at the
// first level with a side of 4 or less.
std::uint32_t r_CountFullChain(const CPixelFormat& format, std::uint32_t width, std::uint32_t height);

class CTextureImage {
public:
    CTextureImage() = default;
    CTextureImage(const CTextureImage&) = delete;
    CTextureImage& operator=(const CTextureImage&) = delete;

    // Each frees the old content first. A level count of 0 means the full
    // chain, and a larger one is cut to it. False, leaving the image empty,
    // for a zero side, an uncompressed format of no or more than 4 bytes per
    // pixel, a block beyond kMaxImageDataSize or no memory.
    bool Create(const CPixelFormat& format, std::uint32_t width, std::uint32_t height, std::uint32_t levels);
    bool CreateCube(const CPixelFormat& format, std::uint32_t edge, std::uint32_t levels);
    bool CreateVolume(const CPixelFormat& format, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                      std::uint32_t levels);
    void Free();

    // False when the surface does not exist, is locked, or the whole image is.
    bool LockSurface(std::uint32_t face, std::uint32_t level, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* pitch, std::uint8_t** data);
    bool LockSurfaceByIndex(std::uint32_t index, std::uint32_t* width, std::uint32_t* height, std::uint32_t* pitch,
                            std::uint8_t** data);
    // False when the surface does not exist or is not locked.
    bool UnlockSurface(std::uint32_t face, std::uint32_t level);
    bool UnlockSurfaceByIndex(std::uint32_t index);
    // The whole block; only while nothing is locked.
    bool LockAll(std::uint8_t** data, std::uint32_t* size);
    bool UnlockAll();
    bool IsLocked() const { return lockCount_ > 0 || wholeLocked_; }

    // Largest width and height, faces (highest face + 1), levels (highest
    // level + 1). False for an empty image.
    bool GetDimensions(std::uint32_t* width, std::uint32_t* height, std::uint32_t* faces, std::uint32_t* levels) const;
    bool GetLevelDimensions(std::uint32_t level, std::uint32_t* width, std::uint32_t* height) const;
    // Bytes of the surfaces from the first level on, in the given format (the
    // image's own when null).
    std::uint64_t GetDataSize(std::uint32_t firstLevel, const CPixelFormat* format) const;

    // Exchanges the whole content; refused while either image is locked.
    bool Swap(CTextureImage& other);
    // Builds the target in the same shape and converts every surface. False
    // while either is locked or a conversion fails (the target is then empty).
    bool ConvertTo(const CPixelFormat& format, CTextureImage& target) const;
    // Nothing when the format is the same; else converts through a temporary.
    bool ConvertInPlace(const CPixelFormat& format);
    // Rebuilds levels 1 and up from level 0 by box filtering. Refused while locked.
    bool GenerateMips();

    const CPixelFormat& GetFormat() const { return format_; }
    ImageKind GetKind() const { return kind_; }
    std::uint32_t GetSurfaceCount() const { return static_cast<std::uint32_t>(surfaces_.size()); }
    const ImageSurface* GetSurface(std::uint32_t index) const;
    // The surface of (face or slice, level), or null.
    const ImageSurface* FindSurface(std::uint32_t face, std::uint32_t level) const;
    std::uint32_t GetDataBlockSize() const { return dataSize_; }
    // Read-only view of a surface's bytes, locked or not (tests, uploads).
    const std::uint8_t* GetSurfaceData(std::uint32_t index) const;

private:
    struct BlockDeleter {
        void operator()(std::uint8_t* block) const;
    };
    using Block = std::unique_ptr<std::uint8_t[], BlockDeleter>;

    bool Lay(const CPixelFormat& format, ImageKind kind, std::uint32_t width, std::uint32_t height,
             std::uint32_t faces, std::uint32_t depth, std::uint32_t levels);
    std::int64_t FindIndex(std::uint32_t face, std::uint32_t level) const;
    std::uint8_t* SurfaceBytes(const ImageSurface& surface) { return data_.get() + surface.offset; }

    friend bool r_GenerateImageMips(CTextureImage& image);

    CPixelFormat format_;
    ImageKind kind_ = ImageKind::Empty;
    std::uint32_t lockCount_ = 0;
    std::vector<ImageSurface> surfaces_;
    Block data_;
    std::uint32_t dataSize_ = 0;
    bool wholeLocked_ = false;
};
