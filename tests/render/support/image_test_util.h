// Small helpers of the image tests: DDS bytes in and out of images, texel
// access and a seeded texel generator.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "files/streams/streams.h"
#include "render/image/dds.h"
#include "render/image/texture_image.h"

namespace image_test {

// Turns images into DDS bytes and back, reads and sets single texels, and fills or copies out an
// image's whole storage, so that tests can build an image, send it through the DDS code and
// compare the results. The DDS writer's output is gathered in a vector, one appended block per
// call. Helpers that return bytes give an empty vector on failure.
class VectorWriter final : public IDDSWriter {
public:
    bool Write(const void* data, std::uint32_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return true;
    }
    std::vector<std::uint8_t> bytes_;
};

inline bool ReadDDSBytes(const std::vector<std::uint8_t>& bytes, CTextureImage& image) {
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool read = r_ReadDDS(stream, image);
    if (stream) stream->Release();
    return read;
}

inline std::vector<std::uint8_t> WriteDDSBytes(CTextureImage& image) {
    VectorWriter writer;
    if (!r_WriteDDS(image, writer)) return {};
    return writer.bytes_;
}

// For formats of four bytes a texel; the surface must exist and contain x, y. With a pitch of 64,
// texel (3, 2) starts at byte 2 * 64 + 3 * 4 = 140.
inline std::uint32_t Texel(const CTextureImage& image, std::uint32_t surface, std::uint32_t x, std::uint32_t y) {
    const ImageSurface* const s = image.GetSurface(surface);
    std::uint32_t texel = 0;
    std::memcpy(&texel, image.GetSurfaceData(surface) + std::uint64_t{y} * s->pitch + std::uint64_t{x} * 4, 4);
    return texel;
}

inline void SetTexel(CTextureImage& image, std::uint32_t surface, std::uint32_t x, std::uint32_t y,
                     std::uint32_t texel) {
    std::uint32_t width = 0, height = 0, pitch = 0;
    std::uint8_t* data = nullptr;
    // When the lock fails the image is left as it was and the caller is not told.
    if (!image.LockSurfaceByIndex(surface, &width, &height, &pitch, &data)) return;
    std::memcpy(data + std::uint64_t{y} * pitch + std::uint64_t{x} * 4, &texel, 4);
    image.UnlockSurfaceByIndex(surface);
}

// Fills every byte of the image from a seeded generator.
inline void FillPattern(CTextureImage& image, std::uint32_t seed) {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!image.LockAll(&data, &size)) return;
    std::uint32_t state = seed * 747796405u + 2891336453u;
    for (std::uint32_t index = 0; index < size; ++index) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. Unsigned arithmetic wraps, so the same seed and size give the same bytes on
        // every run.
        data[index] = static_cast<std::uint8_t>(state >> 24);
    }
    image.UnlockAll();
}

inline std::vector<std::uint8_t> ImageBytes(CTextureImage& image) {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!image.LockAll(&data, &size)) return {};
    // Copied while the lock is still held, as the pointer belongs to it.
    std::vector<std::uint8_t> bytes(data, data + size);
    image.UnlockAll();
    return bytes;
}

}  // namespace image_test
