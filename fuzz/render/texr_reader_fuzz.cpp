// Reads arbitrary bytes as a texture file through the "dds" resource type's
// Load, as the loader thread does, from a stream with and without a length.
// A refusal takes no file record; an accepted file holds an image whose
// surfaces lie inside its block, and Discard gives the record back.
#include <cstdint>
#include <cstdlib>

#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "render/textures/texture_resource_type.h"

namespace {

void LoadOnce(CTextureResourceType& type, IInStream& stream) {
    void* const loaded = type.Load(&stream, nullptr);
    if (!loaded) {
        if (CTextureResourceType::RecordsInUse() != 0) std::abort();
        return;
    }
    const auto* const record = static_cast<const TextureFileRecord*>(loaded);
    const CTextureImage& image = record->image;
    if (image.GetKind() == ImageKind::Empty || image.GetSurfaceCount() == 0) std::abort();
    for (std::uint32_t i = 0; i < image.GetSurfaceCount(); ++i) {
        const ImageSurface* const surface = image.GetSurface(i);
        const std::uint64_t end = surface->offset + std::uint64_t{surface->pitch} *
                                                        image.GetFormat().GetRowCount(surface->height);
        if (end > image.GetDataBlockSize()) std::abort();
    }
    type.Discard(loaded, nullptr);
    if (CTextureResourceType::RecordsInUse() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CTextureResourceType type;
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) return 0;
    LoadOnce(type, *stream);
    stream->SeekTo(0);
    LengthlessInStream lengthless(*stream);
    LoadOnce(type, lengthless);
    stream->Release();
    return 0;
}
