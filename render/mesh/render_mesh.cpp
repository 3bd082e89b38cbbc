#include "render/mesh/render_mesh.h"

#include <cstring>
#include <limits>
#include <vector>

#include "core/base/le_fields.h"
#include "core/memory/mem.h"
#include "files/streams/section_stream.h"
#include "qv_resource.h"
#include "render/mesh/section_carver.h"
#include "render/mesh/vertex_decl.h"

static_assert(sizeof(gfx::VertexElement) == kDeclElementBytes, "elements are kept as the file has them");

namespace {

constexpr const char* kWhat = "Render mesh";

// Copies the word to the kept data; false when the header's sums have no
// room left for it.
bool KeepWord(CSectionCarver& keptData, std::uint32_t value) {
    void* const word = keptData.TakeBytes(4, 4);
    if (word) std::memcpy(word, &value, 4);
    return word != nullptr;
}

}  // namespace

bool CRenderMesh::Load(IInStream& stream, IResourceAllocator& allocator) {
    Release(allocator);
    const auto refuse = [&](const char* check) {
        r_RefuseMeshRecord(kWhat, check);
        Release(allocator);
        return false;
    };
    CSectionStream section(stream);
    CLEFieldReader reader(section);
    std::uint32_t header[kMeshHeaderWords];
    for (std::uint32_t& word : header) word = reader.U32();
    if (reader.Failed()) return refuse("header cut short");
    const auto [magic, version, blockCount, pieceCount, declarationCount, elementCount, dataBytes] = header;
    if (magic != kMeshMagic) return refuse("not a Mesh00p file");
    if (version != kMeshVersion) return refuse("version other than 1");

    // What the counts need of the stream at least; the data sums may include
    // up to 3 bytes of padding after each of a block's two arrays.
    const std::uint64_t padding = 6ull * blockCount;
    const std::uint64_t leastBytes = std::uint64_t{blockCount} * kBlockRecordMinBytes +
                                     std::uint64_t{pieceCount} * kPieceRecordMinBytes + std::uint64_t{declarationCount} * 4 +
                                     std::uint64_t{elementCount} * kDeclElementBytes +
                                     (dataBytes > padding ? dataBytes - padding : 0);
    if (!section.Require(leastBytes)) return refuse("counts the stream cannot hold");
    const std::uint64_t allocationSize =
        std::uint64_t{blockCount} * sizeof(RenderBlock) + std::uint64_t{pieceCount} * sizeof(RenderPiece);
    const std::uint64_t keptSize = std::uint64_t{blockCount} * 4 + std::uint64_t{pieceCount} * 4 +
                                   std::uint64_t{declarationCount} * 4 + std::uint64_t{elementCount} * kDeclElementBytes +
                                   dataBytes;
    if (allocationSize > std::numeric_limits<std::uint32_t>::max()) return refuse("blocks and pieces above 4 GiB");
    if (allocationSize != 0 && !(allocation_ = allocator.Alloc(static_cast<std::uint32_t>(allocationSize)))) {
        return refuse("no memory for the blocks and pieces");
    }
    allocationSize_ = static_cast<std::uint32_t>(allocationSize);
    if (keptSize != 0 && !(keptData_ = mem_Alloc(keptSize))) return refuse("no memory for the mesh data");
    keptSize_ = keptSize;

    CSectionCarver room(allocation_, allocationSize_);
    blocks_ = room.Take<RenderBlock>(blockCount);
    blockCount_ = blockCount;
    CSectionCarver kept(keptData_, keptSize_);
    for (std::uint32_t i = 0; i < blockCount; ++i) {
        if (const char* check = ReadBlock(reader, section, blocks_[i], room, kept)) return refuse(check);
    }
    return true;
}

const char* CRenderMesh::ReadBlock(CLEFieldReader& reader, CSectionStream& section, RenderBlock& block,
                                   CSectionCarver& pieceRoom, CSectionCarver& keptData) {
    const auto fail = [&block](const char* check) {
        block.Release();
        return check;
    };
    reader.U32();  // reserved
    block.materialCount_ = reader.U32();
    block.vertexDataSize_ = reader.U32();
    block.indexDataSize_ = reader.U32();
    if (reader.Failed()) return fail("block record cut short");
    constexpr const char* kPastSums = "block arrays past the header's sums";
    auto* const vertices = static_cast<unsigned char*>(keptData.TakeBytes(block.vertexDataSize_, 4));
    auto* const indices = static_cast<unsigned char*>(keptData.TakeBytes(block.indexDataSize_, 4));
    if (!vertices || !indices) return fail(kPastSums);
    if ((block.vertexDataSize_ && section.Read(vertices, block.vertexDataSize_) != QV_OK) ||
        (block.indexDataSize_ && section.Read(indices, block.indexDataSize_) != QV_OK)) {
        return fail("block data cut short");
    }

    const std::uint32_t declarationCount = reader.U32();
    if (reader.Failed()) return fail("block record cut short");
    if (!KeepWord(keptData, declarationCount)) return fail(kPastSums);
    if (!section.Require(std::uint64_t{declarationCount} * (4 + kDeclElementBytes))) {
        return fail("declarations past the end of the stream");
    }
    std::vector<std::uint32_t> vertexBytes(declarationCount);
    for (std::uint32_t i = 0; i < declarationCount; ++i) {
        gfx::VertexElement elements[kMaxDeclElements];
        std::uint32_t count = 0;
        if (const char* check = ReadDeclaration(reader, elements, &count, &vertexBytes[i])) return fail(check);
        const std::uint32_t size = count * kDeclElementBytes;
        void* const stored = KeepWord(keptData, size) ? keptData.TakeBytes(size, 4) : nullptr;
        if (!stored) return fail(kPastSums);
        std::memcpy(stored, elements, size);
    }

    const std::uint32_t pieceCount = reader.U32();
    if (reader.Failed()) return fail("block record cut short");
    if (!section.Require(std::uint64_t{pieceCount} * kPieceRecordMinBytes)) return fail("pieces past the end of the stream");
    block.pieces_ = pieceRoom.Take<RenderPiece>(pieceCount);
    if (!block.pieces_) return fail("more pieces than the header counts");
    block.pieceCount_ = pieceCount;
    const PieceBounds bounds{declarationCount, vertexBytes.data(), indices, block.indexDataSize_ / 2,
                             block.vertexDataSize_};
    for (std::uint32_t i = 0; i < pieceCount; ++i) {
        std::uint32_t declarationIndex = 0;
        const char* check = block.pieces_[i].Read(reader, &declarationIndex);
        if (!check) check = CheckPiece(block.pieces_[i], declarationIndex, bounds);
        if (check) return fail(check);
        if (!KeepWord(keptData, declarationIndex)) return fail(kPastSums);
    }
    return nullptr;
}

bool CRenderMesh::CreateBuffers(gfx::IDevice& device) {
    // Buffers are made once, from the data of a load.
    if (!keptData_ && blockCount_ != 0) return false;
    CSectionCarver kept(keptData_, keptSize_);
    for (std::uint32_t i = 0; i < blockCount_; ++i) {
        if (!blocks_[i].CreateFromData(device, kept)) {
            ReleaseBuffers();
            return false;
        }
    }
    mem_Free(keptData_);
    keptData_ = nullptr;
    keptSize_ = 0;
    return true;
}

void CRenderMesh::ReleaseBuffers() {
    for (std::uint32_t i = 0; i < blockCount_; ++i) blocks_[i].Release();
}

void CRenderMesh::Release(IResourceAllocator& allocator) {
    ReleaseBuffers();
    allocator.Free(allocation_);
    mem_Free(keptData_);
    blocks_ = nullptr;
    blockCount_ = allocationSize_ = 0;
    allocation_ = keptData_ = nullptr;
    keptSize_ = 0;
}

std::uint32_t CRenderMesh::GetMemorySize() const {
    std::uint64_t bytes = allocationSize_;
    for (std::uint32_t i = 0; i < blockCount_; ++i) {
        bytes += std::uint64_t{blocks_[i].GetVertexDataSize()} + blocks_[i].GetIndexDataSize();
    }
    return bytes > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(bytes);
}
