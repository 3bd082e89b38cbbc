/*
 * Turns mesh descriptions into little-endian bytes, each writer appending to a growing byte
 * vector. WriteMeshBlock is the core: WriteMeshFile puts a header of sums before its blocks, and
 * WriteMeshRef either embeds one block or names an external one. A count or size set in a
 * description replaces only the number written for it, while the arrays behind it are still
 * written in full. The sample functions at the end fill a small block of two quads from the same
 * descriptions.
 */
#include "tools/mesh/mesh_writer.h"

#include <cstring>

namespace {

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

// Low byte first whatever the host's own order: 0x1234 is written as 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The bits are copied with memcpy because reading a float through an integer pointer is undefined;
// 1.0f has the bits 0x3F800000 and is written 00 00 80 3F.
void PutF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
std::uint32_t Padded(std::size_t bytes) { return static_cast<std::uint32_t>((bytes + 3) & ~std::size_t{3}); }

std::uint32_t ElementCount(const MeshDeclarationDesc& declaration) {
    return static_cast<std::uint32_t>(declaration.elements.size()) + (declaration.endElement ? 1 : 0);
}

void PutElement(std::vector<std::uint8_t>& out, const MeshElementDesc& element) {
    PutU16(out, element.stream);
    PutU16(out, element.offset);
    PutU8(out, element.type);
    PutU8(out, element.method);
    PutU8(out, element.usage);
    PutU8(out, element.usageIndex);
}

}  // namespace

// Sums what the arrays really hold and ignores the blocks' own overrides, so a block written with
// a false piece count still adds its true number here.
MeshHeaderSums SumMeshBlocks(const std::vector<MeshBlockDesc>& blocks) {
    MeshHeaderSums sums;
    for (const MeshBlockDesc& block : blocks) {
        sums.pieces += static_cast<std::uint32_t>(block.pieces.size());
        sums.declarations += static_cast<std::uint32_t>(block.declarations.size());
        for (const MeshDeclarationDesc& declaration : block.declarations) sums.elements += ElementCount(declaration);
        // Each array is padded on its own before adding: 28 vertex bytes and three indices (6
        // bytes) give 28 + 8 = 36. WriteMeshBlock writes the arrays without padding, so this sum
        // can be larger than the bytes in the file.
        sums.dataBytes += Padded(block.vertexData.size()) + Padded(block.indices.size() * 2);
    }
    return sums;
}

std::vector<std::uint8_t> WriteMeshBlock(const MeshBlockDesc& block) {
    std::vector<std::uint8_t> out;
    PutU32(out, block.reserved);
    PutU32(out, block.materialCount);
    // Both sizes come before both arrays and are in bytes, hence the doubling for the 16-bit
    // indices.
    PutU32(out, block.vertexDataSize.value_or(static_cast<std::uint32_t>(block.vertexData.size())));
    PutU32(out, block.indexDataSize.value_or(static_cast<std::uint32_t>(block.indices.size() * 2)));
    out.insert(out.end(), block.vertexData.begin(), block.vertexData.end());
    for (const std::uint16_t index : block.indices) PutU16(out, index);
    PutU32(out, block.declarationCount.value_or(static_cast<std::uint32_t>(block.declarations.size())));
    for (const MeshDeclarationDesc& declaration : block.declarations) {
        // Also in bytes: an element takes 8, so three elements and the end element give 32.
        PutU32(out, declaration.size.value_or(ElementCount(declaration) * 8));
        for (const MeshElementDesc& element : declaration.elements) PutElement(out, element);
        // The end marker of Direct3D 9 vertex declarations: stream 0xFF with the unused type 17.
        if (declaration.endElement) PutElement(out, MeshElementDesc{0xFF, 0, 17, 0, 0, 0});
    }
    PutU32(out, block.pieceCount.value_or(static_cast<std::uint32_t>(block.pieces.size())));
    for (const MeshPieceDesc& piece : block.pieces) {
        PutU32(out, piece.firstVertex);
        PutU32(out, piece.vertexCount);
        PutU32(out, piece.stride);
        PutU32(out, piece.startIndex);
        PutU32(out, piece.baseVertex);
        PutU32(out, piece.triangleCount);
        PutU32(out, piece.materialIndex);
        PutU32(out, piece.boneCount.value_or(static_cast<std::uint32_t>(piece.boneNodes.size())));
        PutU32(out, piece.declarationIndex);
        // One byte per node and no padding after them, so the next piece's words may start at an
        // offset that is not a multiple of 4.
        out.insert(out.end(), piece.boneNodes.begin(), piece.boneNodes.end());
    }
    return out;
}

std::vector<std::uint8_t> WriteMeshFile(const MeshFileDesc& mesh) {
    const MeshHeaderSums sums = SumMeshBlocks(mesh.blocks);
    std::vector<std::uint8_t> out;
    PutU32(out, mesh.magic);
    PutU32(out, mesh.version);
    PutU32(out, mesh.blockCount.value_or(static_cast<std::uint32_t>(mesh.blocks.size())));
    PutU32(out, mesh.pieceCount.value_or(sums.pieces));
    PutU32(out, mesh.declarationCount.value_or(sums.declarations));
    PutU32(out, mesh.elementCount.value_or(sums.elements));
    PutU32(out, mesh.dataBytes.value_or(sums.dataBytes));
    for (const MeshBlockDesc& block : mesh.blocks) {
        const std::vector<std::uint8_t> record = WriteMeshBlock(block);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

std::vector<std::uint8_t> WriteMeshRef(const MeshRefDesc& ref) {
    std::vector<std::uint8_t> out;
    if (!ref.external) {
        // The first word tells the two forms apart: 0 announces an inline block, otherwise it is
        // the reference's kind. The inline form writes the material count of the block itself; the
        // reference's own count is used only in the external form.
        PutU32(out, 0);
        const std::vector<std::uint8_t> record = WriteMeshBlock(ref.inlineBlock);
        out.insert(out.end(), record.begin(), record.end());
        return out;
    }
    PutU32(out, ref.kind);
    PutU32(out, ref.materialCount);
    PutU16(out, static_cast<std::uint16_t>(ref.name.size()));
    out.insert(out.end(), ref.name.begin(), ref.name.end());
    PutU32(out, ref.blockIndex);
    return out;
}

MeshDeclarationDesc MeshSampleDeclaration() {
    MeshDeclarationDesc declaration;
    // The offsets follow from the element sizes: 16 bytes of position, 4 of colour, then 8 of
    // texture coordinate end at the 28-byte stride. AppendMeshVertices must write its fields in
    // this same order.
    declaration.elements = {{0, 0, meshdecl::FLOAT4, 0, meshdecl::POSITION, 0},
                            {0, 16, meshdecl::D3DCOLOR, 0, meshdecl::COLOR, 0},
                            {0, 20, meshdecl::FLOAT2, 0, meshdecl::TEXCOORD, 0}};
    return declaration;
}

void AppendMeshVertices(MeshBlockDesc& block, const std::vector<MeshSampleVertex>& vertices) {
    for (const MeshSampleVertex& vertex : vertices) {
        for (const float value : {vertex.x, vertex.y, vertex.z, vertex.w}) PutF32(block.vertexData, value);
        PutU32(block.vertexData, vertex.colour);
        PutF32(block.vertexData, vertex.u);
        PutF32(block.vertexData, vertex.v);
    }
}

MeshBlockDesc MeshTwoQuadBlock(const MeshSampleQuad& first, const MeshSampleQuad& second) {
    MeshBlockDesc block;
    block.materialCount = 2;
    for (const MeshSampleQuad& quad : {first, second}) {
        // Corners run left top, right top, left bottom, right bottom, so the triangles 0 1 2 and 2
        // 1 3 share the diagonal from 1 to 2.
        AppendMeshVertices(block, {{quad.left, quad.top, 0, 1, quad.colour, 0, 0},
                                   {quad.right, quad.top, 0, 1, quad.colour, 1, 0},
                                   {quad.left, quad.bottom, 0, 1, quad.colour, 0, 1},
                                   {quad.right, quad.bottom, 0, 1, quad.colour, 1, 1}});
    }
    // Both pieces index their own four vertices from 0.
    block.indices = {0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3};
    block.declarations = {MeshSampleDeclaration()};
    MeshPieceDesc piece;
    piece.vertexCount = 4;
    piece.stride = kMeshSampleStride;
    piece.triangleCount = 2;
    block.pieces.push_back(piece);
    // The pushed piece is a copy, so the same variable can go on to describe the second one. Its
    // indices start at 6 because the first piece's two triangles use 0 to 5.
    piece.firstVertex = 4;
    piece.baseVertex = 4;
    piece.startIndex = 6;
    piece.materialIndex = 1;
    block.pieces.push_back(piece);
    return block;
}
