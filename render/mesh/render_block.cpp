#include "render/mesh/render_block.h"

#include <cstring>
#include <vector>

#include "core/base/le_fields.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/streams/section_stream.h"
#include "render/mesh/section_carver.h"
#include "render/mesh/vertex_decl.h"
#include "render/mesh/vertex_decl_cache.h"

namespace {

template <class Buffer>
bool Fill(Buffer& buffer, const void* data, std::uint32_t size) {
    void* locked = nullptr;
    if (gfx::Failed(buffer.Lock(0, 0, &locked, 0)) || !locked) return false;
    std::memcpy(locked, data, size);
    return gfx::Succeeded(buffer.Unlock());
}

// Frees a heap block when the reading of an inline block ends, either way.
struct HeapBlock {
    void* memory = nullptr;
    ~HeapBlock() { mem_Free(memory); }
};

}  // namespace

void r_RefuseMeshRecord(const char* what, const char* check) { sys_DebugPrint("%s: refused, %s\n", what, check); }

bool RenderBlock::CreateBuffers(gfx::IDevice& device, const void* vertexData, std::uint32_t vertexSize,
                                const void* indexData, std::uint32_t indexSize) {
    vertexBuffer_.Reset();
    indexBuffer_.Reset();
    bool made = true;
    if (vertexSize != 0) {
        gfx::IVertexBuffer* buffer = nullptr;
        made = gfx::Succeeded(device.CreateVertexBuffer(vertexSize, gfx::usage::WRITEONLY, 0, gfx::POOL_MANAGED, &buffer));
        vertexBuffer_ = QVRef<gfx::IVertexBuffer>::Adopt(buffer);
        made = made && buffer && Fill(*buffer, vertexData, vertexSize);
    }
    if (made && indexSize != 0) {
        gfx::IIndexBuffer* buffer = nullptr;
        made = gfx::Succeeded(
            device.CreateIndexBuffer(indexSize, gfx::usage::WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED, &buffer));
        indexBuffer_ = QVRef<gfx::IIndexBuffer>::Adopt(buffer);
        made = made && buffer && Fill(*buffer, indexData, indexSize);
    }
    if (!made) {
        vertexBuffer_.Reset();
        indexBuffer_.Reset();
    }
    return made;
}

bool RenderBlock::ReadInline(IInStream& stream, CSectionCarver& pieceRoom, gfx::IDevice& device) {
    Release();
    CSectionStream section(stream);
    CLEFieldReader reader(section);
    const auto refuse = [this](const char* check) {
        r_RefuseMeshRecord("Render block", check);
        Release();
        return false;
    };
    reader.U32();  // reserved
    materialCount_ = reader.U32();
    vertexDataSize_ = reader.U32();
    indexDataSize_ = reader.U32();
    if (reader.Failed()) return refuse("block record cut short");
    const std::uint64_t dataBytes = std::uint64_t{vertexDataSize_} + indexDataSize_;
    if (!section.Require(dataBytes + 8)) return refuse("block data past the end of the stream");
    HeapBlock data;
    if (dataBytes != 0 && !(data.memory = mem_Alloc(dataBytes))) return refuse("no memory for the block data");
    auto* const bytes = static_cast<unsigned char*>(data.memory);
    if (dataBytes != 0 && section.Read(bytes, static_cast<std::uint32_t>(dataBytes)) != QV_OK) {
        return refuse("block data cut short");
    }

    const std::uint32_t declarationCount = reader.U32();
    if (reader.Failed() || !section.Require(std::uint64_t{declarationCount} * (4 + kDeclElementBytes) + 4)) {
        return refuse("declarations past the end of the stream");
    }
    std::vector<QVRef<gfx::IVertexDeclaration>> declarations(declarationCount);
    std::vector<std::uint32_t> vertexBytes(declarationCount);
    for (std::uint32_t i = 0; i < declarationCount; ++i) {
        gfx::VertexElement elements[kMaxDeclElements];
        std::uint32_t count = 0;
        if (const char* check = ReadDeclaration(reader, elements, &count, &vertexBytes[i])) return refuse(check);
        declarations[i] = QVRef<gfx::IVertexDeclaration>::Share(VertexDeclCache::Instance().FindOrCreate(device, elements));
        if (!declarations[i]) return refuse("the device cannot make a declaration");
    }

    const std::uint32_t pieceCount = reader.U32();
    if (reader.Failed() || !section.Require(std::uint64_t{pieceCount} * kPieceRecordMinBytes)) {
        return refuse("pieces past the end of the stream");
    }
    pieces_ = pieceRoom.Take<RenderPiece>(pieceCount);
    if (!pieces_ && pieceCount != 0) return refuse("more pieces than the section has room for");
    pieceCount_ = pieceCount;
    const PieceBounds bounds{declarationCount, vertexBytes.data(), bytes + vertexDataSize_, indexDataSize_ / 2,
                             vertexDataSize_};
    for (std::uint32_t i = 0; i < pieceCount; ++i) {
        std::uint32_t declarationIndex = 0;
        const char* check = pieces_[i].Read(reader, &declarationIndex);
        if (!check) check = CheckPiece(pieces_[i], declarationIndex, bounds);
        if (check) return refuse(check);
        pieces_[i].declaration = declarations[declarationIndex];
    }
    if (!CreateBuffers(device, bytes, vertexDataSize_, bytes + vertexDataSize_, indexDataSize_)) {
        return refuse("the device cannot make the buffers");
    }
    return true;
}

bool RenderBlock::CreateFromData(gfx::IDevice& device, CSectionCarver& keptData) {
    const auto fail = [this](const char* check) {
        r_RefuseMeshRecord("Render mesh", check);
        Release();
        return false;
    };
    const void* const vertexData = keptData.TakeBytes(vertexDataSize_, 4);
    const void* const indexData = keptData.TakeBytes(indexDataSize_, 4);
    const void* const countWord = keptData.TakeBytes(4, 4);
    if (!vertexData || !indexData || !countWord) return fail("kept data cut short");
    std::uint32_t declarationCount = 0;
    std::memcpy(&declarationCount, countWord, 4);
    std::vector<gfx::IVertexDeclaration*> declarations(declarationCount);
    for (std::uint32_t i = 0; i < declarationCount; ++i) {
        const void* const sizeWord = keptData.TakeBytes(4, 4);
        if (!sizeWord) return fail("kept data cut short");
        std::uint32_t size = 0;
        std::memcpy(&size, sizeWord, 4);
        gfx::VertexElement elements[kMaxDeclElements];
        const void* const stored = size <= kMaxDeclBytes ? keptData.TakeBytes(size, 4) : nullptr;
        if (!stored || size == 0) return fail("kept data cut short");
        std::memcpy(elements, stored, size);
        if (CountDeclElements(elements, size / kDeclElementBytes) == 0) return fail("declaration without its end element");
        declarations[i] = VertexDeclCache::Instance().FindOrCreate(device, elements);
        if (!declarations[i]) return fail("the device cannot make a declaration");
    }
    for (std::uint32_t i = 0; i < pieceCount_; ++i) {
        const void* const indexWord = keptData.TakeBytes(4, 4);
        if (!indexWord) return fail("kept data cut short");
        std::uint32_t declarationIndex = 0;
        std::memcpy(&declarationIndex, indexWord, 4);
        if (declarationIndex >= declarationCount) return fail("piece declaration index past the block's declarations");
        pieces_[i].declaration = QVRef<gfx::IVertexDeclaration>::Share(declarations[declarationIndex]);
    }
    if (!CreateBuffers(device, vertexData, vertexDataSize_, indexData, indexDataSize_)) {
        return fail("the device cannot make the buffers");
    }
    return true;
}

gfx::Result RenderBlock::DrawPieces(gfx::IDevice& device, const RenderPiece& piece, std::uint32_t triangleCount,
                                    std::uint32_t vertexCount) const {
    device.SetVertexDeclaration(piece.declaration.Get());
    device.SetStreamSource(0, vertexBuffer_.Get(), 0, piece.stride);
    device.SetIndices(indexBuffer_.Get());
    return device.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, static_cast<std::int32_t>(piece.baseVertex),
                                       piece.firstVertex - piece.baseVertex, vertexCount, piece.startIndex,
                                       triangleCount);
}

void RenderBlock::Release() {
    for (std::uint32_t i = 0; i < pieceCount_; ++i) pieces_[i].declaration.Reset();
    pieces_ = nullptr;
    pieceCount_ = 0;
    vertexBuffer_.Reset();
    indexBuffer_.Reset();
    materialCount_ = indexDataSize_ = vertexDataSize_ = 0;
}
