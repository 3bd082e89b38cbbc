// Writes the seed corpus of the chunk-list fuzzer: the packing of a text
// chunk and of two repetitive chunks, 4096 bytes each.
#include <cstdio>
#include <string>
#include <vector>

#include "files/compress/compress.h"
#include "files/streams/streams.h"
#include "fuzz/files/chunk_list_fuzz_support.h"
#include "fuzz/support/seed_file.h"

namespace {

// Packs a text through CFuzzChunkList, then flattens the packed list into the bytes of one seed.
// WriteSeeds supplies the two texts and stops at the first that fails.
bool WriteSeed(const std::string& folder, const std::string& name, const std::string& text) {
    CFuzzChunkList list(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ChunkHeader* packed = nullptr;
    if (GetCompress().CompressChunkList(list.First(), &packed) != 0) return false;
    std::vector<std::uint8_t> bytes;
    IInStream* const in = CreateChunkInStream(packed);
    // A block is a 4-byte length and then that many bytes, and both are kept. A zero length is
    // copied too before it ends the loop; a failed read of the length also ends it.
    for (std::uint32_t n = 0; in && in->Read(&n, 4) == QV_OK;) {
        const auto* length = reinterpret_cast<const std::uint8_t*>(&n);
        bytes.insert(bytes.end(), length, length + 4);
        if (n == 0) break;
        std::vector<std::uint8_t> block(n);
        in->Read(block.data(), n);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    if (in) in->Release();
    FreeChunkList(packed);
    return fuzz_WriteSeedFile(folder, name, bytes);
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    std::string text;
    // 40 copies of 46 characters make 1840 bytes, which fit in one chunk.
    for (int i = 0; i < 40; ++i) text += "the sectors block ends the client world file. ";
    // The a's fill the first chunk exactly, and the b's leave 1096 zero bytes in the second.
    const bool ok = WriteSeed(folder, "text", text) &&
                    WriteSeed(folder, "two_chunks", std::string(4096, 'a') + std::string(3000, 'b'));
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
