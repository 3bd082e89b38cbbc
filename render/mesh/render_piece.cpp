/*
 * Turns a piece record into a RenderPiece, then tests its ranges against the block's buffers. Read
 * looks at the record alone and passes the declaration index out, because CheckPiece needs it
 * together with the block's bounds. Both give null on success.
 */
#include "render/mesh/render_piece.h"

#include "core/base/le_fields.h"

const char* RenderPiece::Read(CLEFieldReader& reader, std::uint32_t* declarationIndex) {
    firstVertex = reader.U32();
    vertexCount = reader.U32();
    stride = static_cast<std::uint8_t>(reader.U32());
    startIndex = reader.U32();
    baseVertex = reader.U32();
    triangleCount = reader.U32();
    materialIndex = static_cast<std::uint16_t>(reader.U32());
    const std::uint32_t bones = reader.U32();
    *declarationIndex = reader.U32();
    if (reader.Failed()) return "piece record cut short";
    // Tested at full width before the count is narrowed or bounds the writes to boneNodes: 256 is
    // refused, not stored as 0.
    if (bones > kMaxPieceBones) return "piece with more than 24 bones";
    boneCount = static_cast<std::uint8_t>(bones);
    for (std::uint32_t i = 0; i < bones; ++i) boneNodes[i] = reader.U8();
    return reader.Failed() ? "piece bone nodes cut short" : nullptr;
}

const char* CheckPiece(const RenderPiece& piece, std::uint32_t declarationIndex, const PieceBounds& bounds) {
    if (declarationIndex >= bounds.declarationCount) return "piece declaration index past the block's declarations";
    if (piece.stride == 0 || piece.stride < bounds.declarationVertexBytes[declarationIndex]) {
        return "piece stride shorter than its declaration's vertex";
    }
    // Summed in 64 bits so that large fields cannot wrap below the limit.
    const std::uint64_t indexEnd = std::uint64_t{piece.startIndex} + 3ull * piece.triangleCount;
    if (indexEnd > bounds.indexCount) return "piece indices past the index data";
    if (piece.firstVertex < piece.baseVertex) return "piece first vertex below its base vertex";
    const std::uint64_t vertexEnd = std::uint64_t{piece.firstVertex} + piece.vertexCount;
    if (vertexEnd * piece.stride > bounds.vertexDataBytes) return "piece vertices past the vertex data";
    for (std::uint64_t i = piece.startIndex; i < indexEnd; ++i) {
        // With base vertex 100, first vertex 102 and 10 vertices, index 2 gives 102 and passes;
        // index 12 gives 112 and is refused.
        const std::uint64_t vertex = std::uint64_t{le_DecodeU16(bounds.indices + 2 * i)} + piece.baseVertex;
        if (vertex < piece.firstVertex || vertex >= vertexEnd) return "piece index outside its vertex range";
    }
    return nullptr;
}
