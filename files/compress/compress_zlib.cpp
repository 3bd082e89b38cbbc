// zlib packing of buffers and of whole chunk lists.
#include <zlib.h>

#include <cstring>

#include "core/memory/mem.h"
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

// Releases a stream when it goes.
template <class Stream>
class CStreamHold {
public:
    explicit CStreamHold(Stream* stream) : stream_(stream) {}
    ~CStreamHold() { SafeReleaseStream(&stream_); }
    CStreamHold(const CStreamHold&) = delete;
    CStreamHold& operator=(const CStreamHold&) = delete;
    Stream* operator->() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }

private:
    Stream* stream_;
};

// Frees a list this operation made, unless told it is done.
class CNewListGuard {
public:
    explicit CNewListGuard(ChunkHeader** out) : out_(out), made_(*out == nullptr) {}
    ~CNewListGuard() {
        if (made_ && !kept_ && *out_) {
            FreeChunkList(*out_);
            *out_ = nullptr;
        }
    }
    CNewListGuard(const CNewListGuard&) = delete;
    CNewListGuard& operator=(const CNewListGuard&) = delete;
    void Keep() { kept_ = true; }

private:
    ChunkHeader** out_;
    bool made_;
    bool kept_ = false;
};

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
    CNewListGuard guard(out);
    CStreamHold<IOutStream> stream(CreateChunkOutStream(out));
    if (!stream) return 1;
    const CWorkBuffer work(ChunkDataSize(source));
    if (!work) return 1;
    for (const ChunkHeader* chunk = source; chunk; chunk = chunk->next) {
        std::uint32_t packed = 0;
        // A chunk that does not shrink into a chunk-sized buffer (noise) is
        // refused rather than stored raw: the format has no raw blocks.
        if (!CompressBuffer(ChunkData(chunk), ChunkDataSize(chunk), work.Data(), work.Size(), &packed)) return 1;
        if (stream->Write(&packed, sizeof packed) != QV_OK || stream->Write(work.Data(), packed) != QV_OK) return 1;
    }
    if (stream->Write(&kEndMark, sizeof kEndMark) != QV_OK) return 1;
    guard.Keep();
    return 0;
}

std::uint32_t CCompress::DecompressChunkList(ChunkHeader* source, ChunkHeader** out) const {
    if (!source || !out) return 1;
    CNewListGuard guard(out);
    CStreamHold<IOutStream> output(CreateChunkOutStream(out));
    CStreamHold<IInStream> input(CreateChunkInStream(source));
    if (!output || !input) return 1;
    const CWorkBuffer packed(ChunkDataSize(source));
    const CWorkBuffer unpacked(ChunkDataSize(source));
    if (!packed || !unpacked) return 1;
    for (;;) {
        std::uint32_t length = 0;
        // A cut list reads as zeros: only the stream's error tells it from
        // the end mark.
        if (input->Read(&length, sizeof length) != QV_OK || input->ErrorStatus()) return 1;
        if (length == kEndMark) break;
        if (length > packed.Size()) return 1;
        if (input->Read(packed.Data(), length) != QV_OK) return 1;
        std::uint32_t produced = 0;
        if (!UncompressBuffer(packed.Data(), length, unpacked.Data(), unpacked.Size(), &produced)) return 1;
        if (output->Write(unpacked.Data(), produced) != QV_OK) return 1;
    }
    guard.Keep();
    return 0;
}
