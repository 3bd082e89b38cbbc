// Reads arbitrary bytes as a DDS file. An accepted image is converted to
// A8R8G8B8, mip-mapped in its own format and written back; nothing may read
// or write out of bounds, whatever the header claims. Mips of a block image
// re-encode every block, some milliseconds each in this unoptimised build, so
// only small block images are mip-mapped in their own format.
#include <cstdint>
#include <cstdlib>

#include "files/streams/streams.h"
#include "render/image/dds.h"

namespace {

// Enough for partial blocks and a few levels of a chain.
constexpr std::uint32_t kMaxEncodedBlocks = 16;

class CountingWriter final : public IDDSWriter {
public:
    bool Write(const void*, std::uint32_t size) override {
        bytes += size;
        return true;
    }
    std::uint64_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) return 0;
    CTextureImage image;
    const bool read = r_ReadDDS(stream, image);
    stream->Release();
    if (!read) {
        if (image.GetKind() != ImageKind::Empty) std::abort();  // a refusal leaves nothing behind
        return 0;
    }
    CTextureImage converted;
    if (!image.ConvertTo(CPixelFormat::GetA8R8G8B8(), converted)) std::abort();
    if (!converted.GenerateMips()) std::abort();
    const CPixelFormat& format = image.GetFormat();
    const bool encodable =
        !format.IsCompressed() || image.GetDataBlockSize() <= kMaxEncodedBlocks * format.GetBlockBytes();
    if (encodable && !image.GenerateMips()) std::abort();
    CountingWriter writer;
    if (!r_WriteDDS(image, writer) || writer.bytes != 128u + image.GetDataBlockSize()) std::abort();
    return 0;
}
