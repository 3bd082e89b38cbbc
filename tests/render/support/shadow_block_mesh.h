// Shadow blocks as the content compilers write them, read back into volume
// meshes, and the checks that a volume is closed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/mesh_writer.h"
#include "tools/mesh/shadow_volume_block.h"
#include "tools/mesh/shadow_volume_builder.h"

namespace shadow_test {

struct BlockCorner {
    ShadowVolumeVertex vertex;
    std::uint8_t slots[4] = {};
    float weights[4] = {};
};

// A box's closed volume as the model compiler builds it.
inline ShadowVolumeMesh BoxShadow(const QVVector& lo, const QVVector& hi) {
    std::vector<std::vector<QVVector>> polygons;
    for (const BoxFace& face : BoxFaces(lo, hi)) polygons.emplace_back(std::begin(face.corners), std::end(face.corners));
    ShadowVolumeMesh volume;
    std::string error;
    EXPECT_TRUE(BuildPolygonShadowVolume(polygons, volume, error)) << error;
    return volume;
}

// The piece's corners (skinned blocks: with their slots and weights) and
// its triangles, counted from the piece's first vertex.
inline std::vector<BlockCorner> PieceCorners(const MeshBlockDesc& block, const MeshPieceDesc& piece) {
    std::vector<BlockCorner> corners(piece.vertexCount);
    for (std::uint32_t v = 0; v < piece.vertexCount; ++v) {
        const std::uint8_t* const at = block.vertexData.data() + std::size_t{piece.firstVertex + v} * piece.stride;
        float xyz[6];
        std::memcpy(xyz, at, sizeof(xyz));
        corners[v].vertex = {{xyz[0], xyz[1], xyz[2]}, {xyz[3], xyz[4], xyz[5]}};
        if (piece.stride > 24) {
            std::memcpy(corners[v].slots, at + 24, 4);
            std::memcpy(corners[v].weights, at + 28, 16);
        }
    }
    return corners;
}

inline ShadowVolumeMesh PieceVolume(const MeshBlockDesc& block, const MeshPieceDesc& piece) {
    ShadowVolumeMesh mesh;
    for (const BlockCorner& corner : PieceCorners(block, piece)) mesh.vertices.push_back(corner.vertex);
    for (std::uint32_t i = 0; i < piece.triangleCount * 3; ++i) {
        mesh.indices.push_back(block.indices[piece.startIndex + i] + piece.baseVertex - piece.firstVertex);
    }
    return mesh;
}

// Every directed edge once, and every edge of non-zero length with exactly
// one partner running the other way.
inline void ExpectClosed(const ShadowVolumeMesh& mesh) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (int i = 0; i < 3; ++i) ++edges[{mesh.indices[t + i], mesh.indices[t + (i + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges) {
        ASSERT_LT(edge.first, mesh.vertices.size());
        EXPECT_EQ(count, 1);
        if (mesh.vertices[edge.first].position == mesh.vertices[edge.second].position) continue;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
            << "edge " << edge.first << "-" << edge.second << " has no partner";
    }
}

// The enclosed volume measured from a point: only a closed surface gives
// the same from every point, and only an outward one a positive volume.
inline double SignedVolume(const ShadowVolumeMesh& mesh, const QVVector& origin) {
    double volume = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const QVVector a = mesh.vertices[mesh.indices[t]].position - origin;
        const QVVector b = mesh.vertices[mesh.indices[t + 1]].position - origin;
        const QVVector c = mesh.vertices[mesh.indices[t + 2]].position - origin;
        volume += a.Dot(c.Cross(b)) / 6.0;  // Cross is the reverse product: a . (b x c)
    }
    return volume;
}

}  // namespace shadow_test
