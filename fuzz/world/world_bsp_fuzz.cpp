// The world-model BSP record and the world-tree section over arbitrary bytes:
// each loads or is refused, a refused one is left cleared, and walks over a
// loaded one end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/core/timer_fuzz_streams.h"
#include "objects/base/chunk_allocator.h"
#include "world/bsp/world_bsp.h"
#include "world/tree/world_tree.h"

namespace {

// Tries the same bytes as two unrelated formats, each from the start with its own stream, so one
// refusal does not stop the other. The BSP loader needs memory supplied by its caller, so its
// block is first measured from the counts in the record and then carved. This limit caps the block
// at 64 KiB, so an input with huge counts cannot exhaust memory.
constexpr std::uint64_t kMaxBlockBytes = 1u << 16;

// Copies through memcpy because the offset may be unaligned. An input too short for the field
// gives 0.
std::uint32_t HeadU32(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint32_t value = 0;
    if (at + 4 <= size) std::memcpy(&value, data + at, 4);
    return value;
}

void LoadBsp(const std::uint8_t* data, std::size_t size) {
    static const QVVector normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0.6f, 0.8f, 0}};
    // Sized as the world would from its section's counts, within reason.
    WorldBspCounts counts{HeadU32(data, size, 4), HeadU32(data, size, 8), HeadU32(data, size, 12),
                          HeadU32(data, size, 16)};
    // An allocator without a block only adds up sizes, and the same carving code then serves for
    // the real block.
    CChunkAllocator measure;
    std::uint64_t bytes = WorldBsp::CarveArrays(counts, measure, nullptr) ? measure.GetUsed() : kMaxBlockBytes;
    if (bytes > kMaxBlockBytes) bytes = kMaxBlockBytes;
    // Elements of 64 bits keep the block aligned to 8, and the extra one keeps it from being
    // empty: 20 bytes give 3 elements, or 24 bytes.
    std::vector<std::uint64_t> block(bytes / 8 + 1);
    CChunkAllocator carve(block.data(), block.size() * 8);
    BytesInStream stream(data, size);
    WorldBsp bsp;
    // The 7 is the length of the normals table above, so both must change together.
    if (!bsp.Load(*stream, normals, 7, carve)) {
        if (bsp.root || bsp.polyCount) __builtin_trap();
        return;
    }
    for (const QVVector& p : {QVVector{0, 0, 0}, QVVector{1, 2, 3}, QVVector{-50, 7, 1e6f}}) IsPointOutsideSolid(bsp.root, p);
    for (std::uint32_t i = 0; i < bsp.polyCount; ++i) {
        const WorldPoly* const poly = bsp.GetPoly(i);
        if (!poly || poly->GetIndex() != i || poly->GetVertexCount() == 0) __builtin_trap();
    }
}

void LoadTree(const std::uint8_t* data, std::size_t size) {
    BytesInStream stream(data, size);
    CWorldTree tree;
    if (!tree.Load(*stream)) {
        // A refused tree still has its root, hence a node count of 1 and not 0.
        if (tree.GetNodeCount() != 1 || tree.GetRoot().children) __builtin_trap();
        return;
    }
    tree.WalkSegment({-1e4f, 0, -1e4f}, {1e4f, 0, 1e4f}, [](CQVObject&, void*) -> std::uint8_t { return 0; }, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadBsp(data, size);
    LoadTree(data, size);
    return 0;
}
