// Builds an inline render block from convex polygons, piece by piece, for
// the world and model compilers. Vertices carry a position, a normal and a
// texture coordinate (and, in skinned blocks, the slot of their bone in the
// piece's bone nodes); each piece's indices count from its own first
// vertex, so a piece that would pass 65536 vertices is continued in a new
// piece of the same material and bones.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "tools/mesh/mesh_writer.h"

struct LitVertex {
    QVVector position;
    QVVector normal;
    float u = 0.0f;
    float v = 0.0f;
    std::uint8_t boneSlot = 0;
};

inline constexpr std::uint32_t kLitVertexStride = 32;
inline constexpr std::uint32_t kSkinnedVertexStride = 36;
// Texture coordinates repeat every this many units.
inline constexpr float kPlanarTextureUnits = 128.0f;

MeshDeclarationDesc LitVertexDeclaration(bool skinned);
// The coordinates of a point on the axis plane that the normal faces most.
void PlanarTextureCoordinates(LitVertex& vertex);

// What the content compilers' block builders share: pieces of one material
// slot and bone nodes, each with the box of its vertices and continued in a
// new piece of the same material and bones where its 16-bit indices would
// pass 65536 vertices.
class CPieceBlockBuilder {
public:
    static constexpr std::uint32_t kPieceVertexLimit = 65536;

    void BeginPiece(std::uint32_t materialSlot, std::vector<std::uint8_t> boneNodes = {});
    std::size_t PieceCount() const { return block_.pieces.size(); }
    // The box of each piece's vertices.
    const std::vector<QVBox>& PieceBoxes() const { return boxes_; }
    // The block with its declaration; the builder is left empty.
    MeshBlockDesc Take(std::uint32_t materialCount);

protected:
    CPieceBlockBuilder(std::uint32_t stride, MeshDeclarationDesc declaration)
        : stride_(stride), declaration_(std::move(declaration)) {}

    // Before adding `count` vertices (at most the limit): the index of the
    // first of them in its piece, a new piece started when they would not fit.
    std::uint32_t OpenPiece(std::uint32_t count);
    // Each vertex's position, as its bytes are written.
    void Extend(const QVVector& position);
    // After writing the vertices and their indices.
    void Close(std::uint32_t vertices, std::uint32_t triangles);

    MeshBlockDesc block_;

private:
    void StartPiece();

    std::uint32_t stride_;
    MeshDeclarationDesc declaration_;
    std::uint32_t materialSlot_ = 0;
    std::vector<std::uint8_t> boneNodes_;
    bool open_ = false;
    bool freshBox_ = false;
    std::uint32_t vertices_ = 0;
    std::vector<QVBox> boxes_;
};

class CMeshBlockBuilder : public CPieceBlockBuilder {
public:
    explicit CMeshBlockBuilder(bool skinned);

    // A fan from the first vertex; fewer than three vertices add nothing.
    void AddPolygon(const std::vector<LitVertex>& polygon);

private:
    bool skinned_;
};

struct BoxFace {
    QVVector normal;
    QVVector corners[4];
};
// The six faces of a box, facing out.
std::vector<BoxFace> BoxFaces(const QVVector& boxMin, const QVVector& boxMax);
// The six faces of a box, facing out, each bound to the bone slot.
void AddBoxFaces(CMeshBlockBuilder& builder, const QVVector& boxMin, const QVVector& boxMax, std::uint8_t boneSlot);
