/*
 * Makes shadow volumes from polygon outlines and packs finished volumes into the vertex and index
 * arrays of a render block. BuildPolygonShadowVolume welds the corners of all polygons into one
 * position list, fans each cleaned outline into triangles and leaves the closedness check to
 * BuildShadowVolumeMesh. CShadowBlockBuilder appends a volume through the base class: OpenPiece
 * first, Extend for each vertex, Close last.
 */
#include "tools/mesh/shadow_volume_block.h"

#include <cmath>

#include "tools/common/le_bytes.h"

namespace {

// The first stored position within the distance wins and is never moved, so later corners snap to
// the earliest one. Squares are compared to avoid a root: the limit is 0.01 * 0.01.
std::uint32_t Weld(std::vector<QVVector>& positions, const QVVector& p) {
    for (std::uint32_t i = 0; i < positions.size(); ++i) {
        if ((positions[i] - p).MagSqr() < kShadowWeldDistance * kShadowWeldDistance) return i;
    }
    positions.push_back(p);
    return static_cast<std::uint32_t>(positions.size() - 1);
}

// Whether b lies on the line from a to c (between them, on a convex outline).
bool Collinear(const QVVector& a, const QVVector& b, const QVVector& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const double cross = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double lengths = std::sqrt(ux * ux + uy * uy + uz * uz) * std::sqrt(vx * vx + vy * vy + vz * vz);
    // The cross product's length is both lengths times the sine of the angle, so this bounds the
    // sine and does not depend on the polygon's size. An edge of no length passes as 0 <= 0.
    return cross <= 1e-6 * lengths;
}

// The outline's welded corners with repeats and points along an edge
// dropped: a neighbouring face does not stop its edge there, and leaving
// the point would split the edge on one side only.
std::vector<std::uint32_t> Outline(const std::vector<QVVector>& polygon, std::vector<QVVector>& positions) {
    std::vector<std::uint32_t> outline;
    for (const QVVector& p : polygon) {
        const std::uint32_t index = Weld(positions, p);
        if (outline.empty() || outline.back() != index) outline.push_back(index);
    }
    while (outline.size() > 1 && outline.front() == outline.back()) outline.pop_back();
    bool dropped = true;
    while (dropped && outline.size() >= 3) {
        dropped = false;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const std::size_t n = outline.size();
            if (Collinear(positions[outline[(i + n - 1) % n]], positions[outline[i]], positions[outline[(i + 1) % n]])) {
                // Dropping a corner gives its neighbours a new edge, so the scan starts again. An
                // outline lying wholly on one line shrinks to two corners and yields no triangle.
                outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
                break;
            }
        }
    }
    return outline;
}

}  // namespace

MeshDeclarationDesc ShadowVertexDeclaration(bool skinned) {
    MeshDeclarationDesc declaration;
    // Two groups of three floats fill 24 bytes; the skinned form adds four slot bytes at 24 and
    // four weights at 28, ending at 44. Add writes its bytes in this order.
    declaration.elements = {{0, 0, meshdecl::FLOAT3, 0, meshdecl::POSITION, 0},
                            {0, 12, meshdecl::FLOAT3, 0, meshdecl::NORMAL, 0}};
    if (skinned) {
        declaration.elements.push_back({0, 24, meshdecl::UBYTE4, 0, meshdecl::BLENDINDICES, 0});
        declaration.elements.push_back({0, 28, meshdecl::FLOAT4, 0, meshdecl::BLENDWEIGHT, 0});
    }
    return declaration;
}

bool BuildPolygonShadowVolume(const std::vector<std::vector<QVVector>>& polygons, ShadowVolumeMesh& mesh,
                              std::string& error) {
    std::vector<QVVector> positions;
    std::vector<std::uint32_t> triangles;
    for (const std::vector<QVVector>& polygon : polygons) {
        const std::vector<std::uint32_t> outline = Outline(polygon, positions);
        // A fan keeps the outline's winding: corners 0 1 2 3 give 0 1 2 and 0 2 3.
        for (std::size_t k = 2; k < outline.size(); ++k) {
            for (const std::size_t corner : {std::size_t{0}, k - 1, k}) triangles.push_back(outline[corner]);
        }
    }
    return BuildShadowVolumeMesh(positions, triangles, mesh, error);
}

CShadowBlockBuilder::CShadowBlockBuilder(bool skinned)
    : CPieceBlockBuilder(skinned ? kSkinnedShadowVertexStride : kShadowVertexStride, ShadowVertexDeclaration(skinned)),
      skinned_(skinned) {}

bool CShadowBlockBuilder::Add(const ShadowVolumeMesh& volume, std::uint8_t boneSlot) {
    // Refused before the block is touched.
    if (volume.vertices.empty() || volume.vertices.size() > kPieceVertexLimit) return false;
    const std::uint32_t count = static_cast<std::uint32_t>(volume.vertices.size());
    const std::uint32_t first = OpenPiece(count);
    for (const ShadowVolumeVertex& vertex : volume.vertices) {
        Extend(vertex.position);
        for (const float value : {vertex.position.x, vertex.position.y, vertex.position.z, vertex.normal.x,
                                  vertex.normal.y, vertex.normal.z}) {
            tool_AppendF32(block_.vertexData, value);
        }
        if (skinned_) {
            for (const std::uint8_t slot : {boneSlot, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}}) {
                block_.vertexData.push_back(slot);
            }
            for (const float weight : {1.0f, 0.0f, 0.0f, 0.0f}) tool_AppendF32(block_.vertexData, weight);
        }
    }
    // Indices count from the piece's first vertex: a volume opened at 24 stores its index 5 as 29.
    // The cast loses nothing because OpenPiece starts a new piece when the vertices would not fit.
    for (const std::uint32_t index : volume.indices) block_.indices.push_back(static_cast<std::uint16_t>(first + index));
    Close(count, static_cast<std::uint32_t>(volume.indices.size() / 3));
    return true;
}
