// zlib packing of buffers and of whole chunk lists.
#include <zlib.h>

#include <cstring>

#include "core/base/le_fields.h"
#include "core/base/scope_guard.h"
#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "files/compress/compress.h"
#include "files/streams/streams.h"

namespace {

// A work buffer on the engine heap, given back when it goes.
class CWorkBuffer {
public:
    explicit CWorkBuffer(std::uint32_t size) : bytes_(static_cast<unsigned char*>(mem_Alloc(size))), size_(size) {}
    ~CWorkBuffer() { mem_Free(bytes_); }
    CWorkBuffer(const CWorkBuffer&) = delete;
    CWorkBuffer& operator=(const CWorkBuffer&) = delete;

    unsigned char* Data() const { return bytes_; }
    std::uint32_t Size() const { return size_; }
    explicit operator bool() const { return bytes_ != nullptr; }

private:
    unsigned char* bytes_;
    std::uint32_t size_;
};

// Frees a list this operation made unless it is dismissed; a list the
// caller handed in stays the caller's.
auto FreeListMadeHere(ChunkHeader** out) {
    const bool made = *out == nullptr;
    return QVScopeGuard([out, made] {
        if (made && *out) {
            FreeChunkList(*out);
            *out = nullptr;
        }
    });
}

constexpr std::uint32_t kEndMark = 0;

}  // namespace

bool CCompress::CompressBound(std::uint32_t length, std::uint32_t* bound) const {
    // The classic bound: current zlib's compressBound answers 13 for nothing.
    *bound = length + (length >> 12) + (length >> 14) + 11;
    return true;
}

bool CCompress::CompressBuffer(const void* source, std::uint32_t sourceLength, void* target,
                               std::uint32_t targetCapacity, std::uint32_t* written) const {
    if ((!source && sourceLength) || !target || !written) return false;
    uLongf length = targetCapacity;
    if (compress(static_cast<Bytef*>(target), &length, static_cast<const Bytef*>(source), sourceLength) != Z_OK)
        return false;
    *written = static_cast<std::uint32_t>(length);
    return true;
}

bool CCompress::UncompressBuffer(const void* source, std::uint32_t sourceLength, void* target,
                                 std::uint32_t targetCapacity, std::uint32_t* written) const {
    if (!source || !target || !written) return false;
    uLongf length = targetCapacity;
    if (uncompress(static_cast<Bytef*>(target), &length, static_cast<const Bytef*>(source), sourceLength) != Z_OK)
        return false;
    *written = static_cast<std::uint32_t>(length);
    return true;
}

std::uint32_t CCompress::CompressChunkList(ChunkHeader* source, ChunkHeader** out) const {
    if (!source || !out) return 1;
    auto freeList = FreeListMadeHere(out);
    const QVRef<IOutStream> stream = QVRef<IOutStream>::Adopt(CreateChunkOutStream(out));
    if (!stream) return 1;
    CLEFieldWriter fields(*stream);
    const CWorkBuffer work(ChunkDataSize(source));
    if (!work) return 1;
    for (const ChunkHeader* chunk = source; chunk; chunk = chunk->next) {
        std::uint32_t packed = 0;
        // A chunk that does not shrink into a chunk-sized buffer (noise) is
        // refused rather than stored raw: the format has no raw blocks.
        if (!CompressBuffer(ChunkData(chunk), ChunkDataSize(chunk), work.Data(), work.Size(), &packed)) return 1;
        fields.U32(packed);
        if (fields.Failed() || stream->Write(work.Data(), packed) != QV_OK) return 1;
    }
    fields.U32(kEndMark);
    if (fields.Failed()) return 1;
    freeList.Dismiss();
    return 0;
}

std::uint32_t CCompress::DecompressChunkList(ChunkHeader* source, ChunkHeader** out) const {
    if (!source || !out) return 1;
    auto freeList = FreeListMadeHere(out);
    const QVRef<IOutStream> output = QVRef<IOutStream>::Adopt(CreateChunkOutStream(out));
    const QVRef<IInStream> input = QVRef<IInStream>::Adopt(CreateChunkInStream(source));
    if (!output || !input) return 1;
    const CWorkBuffer packed(ChunkDataSize(source));
    const CWorkBuffer unpacked(ChunkDataSize(source));
    if (!packed || !unpacked) return 1;
    CLEFieldReader fields(*input);
    for (;;) {
        // A cut list reads as zeros: only the stream's error tells it from
        // the end mark.
        const std::uint32_t length = fields.U32();
        if (fields.Failed() || input->ErrorStatus()) return 1;
        if (length == kEndMark) break;
        if (length > packed.Size()) return 1;
        if (input->Read(packed.Data(), length) != QV_OK) return 1;
        std::uint32_t produced = 0;
        if (!UncompressBuffer(packed.Data(), length, unpacked.Data(), unpacked.Size(), &produced)) return 1;
        if (output->Write(unpacked.Data(), produced) != QV_OK) return 1;
    }
    freeList.Dismiss();
    return 0;
}
