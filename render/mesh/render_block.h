// A render block: one vertex buffer, one 16-bit index buffer and the pieces
// drawn from them. Blocks and pieces live in their owner's allocation (a
// mesh's, or a model's or world's render section); Release gives back what
// they hold on the device, and the owner frees the memory.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "render/mesh/render_piece.h"

class CSectionCarver;
class CRenderMesh;
class IInStream;

// Reports a refused mesh or block record: "<what>: refused, <check>".
void r_RefuseMeshRecord(const char* what, const char* check);

class RenderBlock {
public:
    // An inline block record of a model or world render section: its
    // pieces are taken from the section's allocation and its declarations
    // and buffers made at once. False, with everything made released, when
    // the record is refused or the device fails.
    bool ReadInline(IInStream& stream, CSectionCarver& pieceRoom, gfx::IDevice& device);

    // A mesh block from the data its mesh kept at load (the cursor walks
    // it): declarations through the cache, then the buffers.
    bool CreateFromData(gfx::IDevice& device, CSectionCarver& keptData);

    // A size of 0 makes no buffer; else a managed, write-only buffer filled
    // whole. A failure releases both.
    bool CreateBuffers(gfx::IDevice& device, const void* vertexData, std::uint32_t vertexSize, const void* indexData,
                       std::uint32_t indexSize);

    // One indexed triangle list of the piece, with its base vertex.
    gfx::Result DrawPieces(gfx::IDevice& device, const RenderPiece& piece, std::uint32_t triangleCount,
                           std::uint32_t vertexCount) const;

    // Buffers and piece declarations go; the block is empty after.
    void Release();

    RenderPiece* GetPieces() const { return pieces_; }
    std::uint32_t GetPieceCount() const { return pieceCount_; }
    gfx::IVertexBuffer* GetVertexBuffer() const { return vertexBuffer_.Get(); }
    gfx::IIndexBuffer* GetIndexBuffer() const { return indexBuffer_.Get(); }
    std::uint32_t GetMaterialCount() const { return materialCount_; }
    std::uint32_t GetVertexDataSize() const { return vertexDataSize_; }
    std::uint32_t GetIndexDataSize() const { return indexDataSize_; }

private:
    friend class CRenderMesh;

    RenderPiece* pieces_ = nullptr;
    std::uint32_t pieceCount_ = 0;
    QVRef<gfx::IVertexBuffer> vertexBuffer_;
    QVRef<gfx::IIndexBuffer> indexBuffer_;
    std::uint32_t materialCount_ = 0;
    std::uint32_t indexDataSize_ = 0;
    std::uint32_t vertexDataSize_ = 0;
};
