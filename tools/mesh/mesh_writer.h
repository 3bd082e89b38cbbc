// Render blocks, whole "Mesh00p" files and mesh reference records, for
// tests, fuzz seeds and the content compilers. Every count and size the
// reader checks can be overridden, to write damaged files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MeshElementDesc {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = 0;
    std::uint8_t method = 0;
    std::uint8_t usage = 0;
    std::uint8_t usageIndex = 0;
};

// Element type and usage numbers as the files store them.
namespace meshdecl {
inline constexpr std::uint8_t FLOAT2 = 1, FLOAT3 = 2, FLOAT4 = 3, D3DCOLOR = 4, UBYTE4 = 5, SHORT2 = 6;
inline constexpr std::uint8_t POSITION = 0, BLENDWEIGHT = 1, BLENDINDICES = 2, NORMAL = 3, TEXCOORD = 5, COLOR = 10;
}  // namespace meshdecl

struct MeshDeclarationDesc {
    std::vector<MeshElementDesc> elements;  // the end element is added
    bool endElement = true;
    std::optional<std::uint32_t> size;
};

struct MeshPieceDesc {
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t stride = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t baseVertex = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t materialIndex = 0;
    std::uint32_t declarationIndex = 0;
    std::vector<std::uint8_t> boneNodes;
    std::optional<std::uint32_t> boneCount;  // else the nodes'
};

struct MeshBlockDesc {
    std::uint32_t reserved = 0;
    std::uint32_t materialCount = 1;
    std::vector<std::uint8_t> vertexData;
    std::vector<std::uint16_t> indices;
    std::vector<MeshDeclarationDesc> declarations;
    std::vector<MeshPieceDesc> pieces;
    std::optional<std::uint32_t> vertexDataSize, indexDataSize, declarationCount, pieceCount;
};

// The header's sums over blocks as written: data bytes count every array
// padded to 4 bytes, as the reader places them.
struct MeshHeaderSums {
    std::uint32_t pieces = 0, declarations = 0, elements = 0, dataBytes = 0;
};
MeshHeaderSums SumMeshBlocks(const std::vector<MeshBlockDesc>& blocks);

struct MeshFileDesc {
    std::uint32_t magic = 0x4853454Du;
    std::uint32_t version = 1;
    std::vector<MeshBlockDesc> blocks;
    std::optional<std::uint32_t> blockCount, pieceCount, declarationCount, elementCount, dataBytes;
};

// The records the reader reads: a block, a mesh file, a mesh reference.
std::vector<std::uint8_t> WriteMeshBlock(const MeshBlockDesc& block);
std::vector<std::uint8_t> WriteMeshFile(const MeshFileDesc& mesh);

struct MeshRefDesc {
    bool external = false;
    std::uint32_t kind = 1;  // written for external references
    std::uint32_t materialCount = 1;
    std::string name;
    std::uint32_t blockIndex = 0;
    MeshBlockDesc inlineBlock;
};
std::vector<std::uint8_t> WriteMeshRef(const MeshRefDesc& ref);

// Vertices of the sample meshes: position (x, y, z, w), colour
// 0xAARRGGBB, texture coordinate; 28 bytes, the device tests' layout.
struct MeshSampleVertex {
    float x, y, z, w;
    std::uint32_t colour;
    float u, v;
};
inline constexpr std::uint32_t kMeshSampleStride = 28;
MeshDeclarationDesc MeshSampleDeclaration();
void AppendMeshVertices(MeshBlockDesc& block, const std::vector<MeshSampleVertex>& vertices);

// One block of two pieces: a quad in `first` colour over the rectangle
// (left, top)-(right, bottom) in pixels, and another in `second` colour,
// each two triangles of its own four vertices, the second piece drawn with
// a base vertex of 4.
struct MeshSampleQuad {
    float left, top, right, bottom;
    std::uint32_t colour;
};
MeshBlockDesc MeshTwoQuadBlock(const MeshSampleQuad& first, const MeshSampleQuad& second);
