/*
 * Gathers polygons into a mesh block of vertex bytes, 16-bit indices and pieces. BeginPiece sets
 * the material slot and bones, and each AddPolygon then opens or continues a piece, appends its
 * data and closes with the new counts. Take hands over the finished block and empties the builder.
 * Pieces start only when a polygon arrives, so a BeginPiece without polygons leaves none behind.
 */
#include "tools/mesh/mesh_builder.h"

#include <cmath>

#include "tools/common/le_bytes.h"

// Three floats at 0, three at 12 and two at 24 make 32 bytes; skinning adds four more at 32.
// AddPolygon has to write its fields in this same order.
MeshDeclarationDesc LitVertexDeclaration(bool skinned) {
    MeshDeclarationDesc declaration;
    declaration.elements = {{0, 0, meshdecl::FLOAT3, 0, meshdecl::POSITION, 0},
                            {0, 12, meshdecl::FLOAT3, 0, meshdecl::NORMAL, 0},
                            {0, 24, meshdecl::FLOAT2, 0, meshdecl::TEXCOORD, 0}};
    if (skinned) declaration.elements.push_back({0, 32, meshdecl::UBYTE4, 0, meshdecl::BLENDINDICES, 0});
    return declaration;
}

// Projects the position along the normal's largest axis, which keeps the texture from being
// stretched on steep faces. The normal and position must be set before the call.
void PlanarTextureCoordinates(LitVertex& vertex) {
    const QVVector& n = vertex.normal;
    const QVVector& p = vertex.position;
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    float u = p.x, v = p.z;  // facing up or down
    // On a tie x wins over the others and z wins over y: a normal of (0.7, 0.7, 0) takes u from z
    // and v from y.
    if (ax >= ay && ax >= az) {
        u = p.z;
        v = p.y;
    } else if (az >= ay) {
        u = p.x;
        v = p.y;
    }
    vertex.u = u / kPlanarTextureUnits;
    // The sign makes v fall as the chosen coordinate rises.
    vertex.v = -v / kPlanarTextureUnits;
}

void CPieceBlockBuilder::BeginPiece(std::uint32_t materialSlot, std::vector<std::uint8_t> boneNodes) {
    materialSlot_ = materialSlot;
    boneNodes_ = std::move(boneNodes);
    // Forces the next polygon into a new piece, even when the slot and bones are unchanged.
    open_ = false;
}

void CPieceBlockBuilder::StartPiece() {
    MeshPieceDesc piece;
    // The byte count divided by the stride gives whole vertices: 64 bytes at stride 32 make this
    // piece start at vertex 2. The base vertex is the same, so indices count from the piece's own
    // start.
    piece.firstVertex = static_cast<std::uint32_t>(block_.vertexData.size() / stride_);
    piece.baseVertex = piece.firstVertex;
    piece.startIndex = static_cast<std::uint32_t>(block_.indices.size());
    piece.stride = stride_;
    piece.materialIndex = materialSlot_;
    piece.boneNodes = boneNodes_;
    block_.pieces.push_back(piece);
    boxes_.push_back({});
    freshBox_ = true;
    vertices_ = 0;
    open_ = true;
}

// Returns the index, within the piece, of the first vertex about to be added. A polygon that would
// pass the limit goes whole into a new piece with the same material and bones; one that reaches it
// exactly still fits.
std::uint32_t CPieceBlockBuilder::OpenPiece(std::uint32_t count) {
    if (!open_ || vertices_ + count > kPieceVertexLimit) StartPiece();
    return vertices_;
}

void CPieceBlockBuilder::Extend(const QVVector& position) {
    QVBox& box = boxes_.back();
    // The first position replaces the box. Merging it with the initial one could stretch the box
    // to a point no vertex has.
    if (freshBox_) {
        box = {position, position};
        freshBox_ = false;
        return;
    }
    VectorMinInto(box.min, position);
    VectorMaxInto(box.max, position);
}

// Call it after the polygon's data is appended: the next OpenPiece bases its indices on vertices_.
void CPieceBlockBuilder::Close(std::uint32_t vertices, std::uint32_t triangles) {
    MeshPieceDesc& piece = block_.pieces.back();
    piece.vertexCount += vertices;
    piece.triangleCount += triangles;
    vertices_ += vertices;
}

MeshBlockDesc CPieceBlockBuilder::Take(std::uint32_t materialCount) {
    MeshBlockDesc block = std::move(block_);
    block.materialCount = materialCount;
    block.declarations = {declaration_};
    // A moved-from block has no dependable contents, so a new one is assigned. The material slot
    // and bones are kept, and a polygon added after this starts a new piece with them.
    block_ = MeshBlockDesc();
    boxes_.clear();
    open_ = false;
    return block;
}

CMeshBlockBuilder::CMeshBlockBuilder(bool skinned)
    : CPieceBlockBuilder(skinned ? kSkinnedVertexStride : kLitVertexStride, LitVertexDeclaration(skinned)),
      skinned_(skinned) {}

void CMeshBlockBuilder::AddPolygon(const std::vector<LitVertex>& polygon) {
    // Fewer than three corners make no triangle, and too many for one piece cannot be split here;
    // both are dropped silently.
    if (polygon.size() < 3 || polygon.size() > kPieceVertexLimit) return;
    const std::uint32_t first = OpenPiece(static_cast<std::uint32_t>(polygon.size()));
    for (const LitVertex& vertex : polygon) {
        Extend(vertex.position);
        for (const float value : {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x,
                                  vertex.normal.y, vertex.normal.z, vertex.u, vertex.v}) {
            tool_AppendF32(block_.vertexData, value);
        }
        if (skinned_) {
            // The slot and three zero bytes fill the four-byte blend index element.
            block_.vertexData.push_back(vertex.boneSlot);
            block_.vertexData.insert(block_.vertexData.end(), 3, 0);
        }
    }
    // A fan around the first corner, which suits convex polygons and keeps their winding. A quad
    // starting at 4 gives 4 5 6 and 4 6 7, hence the size less two as the triangle count.
    for (std::size_t k = 2; k < polygon.size(); ++k) {
        block_.indices.push_back(static_cast<std::uint16_t>(first));
        block_.indices.push_back(static_cast<std::uint16_t>(first + k - 1));
        block_.indices.push_back(static_cast<std::uint16_t>(first + k));
    }
    Close(static_cast<std::uint32_t>(polygon.size()), static_cast<std::uint32_t>(polygon.size() - 2));
}

// Expects lo to be below hi on each axis; swapping them on one axis would reverse the winding
// against the normals.
std::vector<BoxFace> BoxFaces(const QVVector& lo, const QVVector& hi) {
    // Each face's corners counter-clockwise seen from outside.
    return {
        {{1, 0, 0}, {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
        {{-1, 0, 0}, {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}}},
        {{0, 1, 0}, {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}},
        {{0, -1, 0}, {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {{0, 0, 1}, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
        {{0, 0, -1}, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}},
    };
}

// Corners are not shared between faces, because each face needs its own normal and texture
// coordinates: a box adds 24 vertices and 12 triangles. The faces join the current piece, so call
// BeginPiece beforehand for another material.
void AddBoxFaces(CMeshBlockBuilder& builder, const QVVector& lo, const QVVector& hi, std::uint8_t boneSlot) {
    for (const BoxFace& face : BoxFaces(lo, hi)) {
        std::vector<LitVertex> polygon(4);
        for (int i = 0; i < 4; ++i) {
            polygon[i].position = face.corners[i];
            polygon[i].normal = face.normal;
            polygon[i].boneSlot = boneSlot;
            PlanarTextureCoordinates(polygon[i]);
        }
        builder.AddPolygon(polygon);
    }
}
