// A packed chunk list over arbitrary bytes: unpacking succeeds or fails with
// no list left; what packs unpacks to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/compress/compress.h"
#include "files/streams/streams.h"
#include "fuzz/files/chunk_list_fuzz_support.h"

namespace {

// Lays the input out as a chunk list and uses it twice: first as packed data to unpack, then as
// plain data to pack and unpack again. ReadList flattens a list into bytes, so the round trip is
// compared by content and not by how the chunks are cut.
std::vector<std::uint8_t> ReadList(ChunkHeader* list, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    IInStream* const in = CreateChunkInStream(list);
    if (!in) __builtin_trap();
    if (in->Read(bytes.data(), static_cast<std::uint32_t>(size)) != QV_OK) __builtin_trap();
    in->Release();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzChunkList input(data, size);
    ChunkHeader* unpacked = nullptr;
    if (GetCompress().DecompressChunkList(input.First(), &unpacked) != 0) {
        if (unpacked) __builtin_trap();
    }
    FreeChunkList(unpacked);

    ChunkHeader* packed = nullptr;
    if (GetCompress().CompressChunkList(input.First(), &packed) != 0) {
        if (packed) __builtin_trap();
        // Packing may be refused, and then there is no round trip to compare.
        return 0;
    }
    ChunkHeader* back = nullptr;
    if (GetCompress().DecompressChunkList(packed, &back) != 0) __builtin_trap();
    // Whole chunks are compared, zero padding included: an input of 5000 bytes compares 8192.
    if (ReadList(back, input.Bytes()) != ReadList(input.First(), input.Bytes()))
        __builtin_trap();
    FreeChunkList(back);
    FreeChunkList(packed);
    return 0;
}
