#include "tools/qvtexc/texture_rebuild.h"

#include "render/image/dds.h"
#include "render/image/pixel_convert.h"

namespace {

class VectorWriter final : public IDDSWriter {
public:
    explicit VectorWriter(std::vector<std::uint8_t>* bytes) : bytes_(bytes) {}
    bool Write(const void* data, std::uint32_t size) override {
        const auto* const from = static_cast<const std::uint8_t*>(data);
        bytes_->insert(bytes_->end(), from, from + size);
        return true;
    }

private:
    std::vector<std::uint8_t>* bytes_;
};

// A full chain of the image's shape in A8R8G8B8, its top levels converted
// from the image, the rest boxed down.
bool BuildChain(const CTextureImage& image, CTextureImage& chain) {
    std::uint32_t width = 0, height = 0, faces = 0, levels = 0;
    image.GetDimensions(&width, &height, &faces, &levels);
    const CPixelFormat& argb = CPixelFormat::GetA8R8G8B8();
    const bool made = image.GetKind() == ImageKind::Cube ? chain.CreateCube(argb, width, 0)
                                                        : chain.Create(argb, width, height, 0);
    if (!made) return false;
    for (std::uint32_t i = 0; i < image.GetSurfaceCount(); ++i) {
        const ImageSurface* const in = image.GetSurface(i);
        if (in->level != 0) continue;
        std::uint32_t outWidth = 0, outHeight = 0, pitch = 0;
        std::uint8_t* out = nullptr;
        if (!chain.LockSurface(in->face, 0, &outWidth, &outHeight, &pitch, &out)) return false;
        const bool converted = r_ConvertPixels(in->width, in->height, image.GetFormat(), image.GetSurfaceData(i),
                                               in->pitch, argb, out, pitch);
        chain.UnlockSurface(in->face, 0);
        if (!converted) return false;
    }
    return chain.GenerateMips();
}

}  // namespace

bool tex_ParseFormatName(const std::string& name, CPixelFormat* format) {
    if (name == "dxt1") *format = CPixelFormat::GetDXT1();
    else if (name == "dxt3") *format = CPixelFormat::GetDXT3();
    else if (name == "dxt5") *format = CPixelFormat::GetDXT5();
    else return false;
    return true;
}

bool tex_Rebuild(CTextureImage& image, const TextureRebuild& rebuild, std::vector<std::uint8_t>* dds,
                 std::string* error) {
    if (rebuild.mips) {
        if (image.GetKind() == ImageKind::Volume) {
            *error = "--mips builds chains for 2D and cube images only";
            return false;
        }
        CTextureImage chain;
        const CPixelFormat original = image.GetFormat();
        if (!BuildChain(image, chain) || !chain.ConvertInPlace(original) || !image.Swap(chain)) {
            *error = "the mip chain could not be built";
            return false;
        }
    }
    if (rebuild.convert && !image.ConvertInPlace(rebuild.format)) {
        *error = "the image could not be converted to the block format";
        return false;
    }
    dds->clear();
    VectorWriter writer(dds);
    if (!r_WriteDDS(image, writer)) {
        *error = "the image could not be written as DDS";
        return false;
    }
    return true;
}
