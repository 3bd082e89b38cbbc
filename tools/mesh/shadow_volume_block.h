// Shadow-volume geometry for the content compilers: convex polygons welded
// into a closed mesh and turned into a volume mesh, and volume meshes
// written as the pieces of an inline render block. Vertices carry a
// position and a face normal; skinned blocks add the corner's bone slots
// and their weights, which the skinned shadow-volume effect blends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/mesh/mesh_builder.h"
#include "tools/mesh/mesh_writer.h"
#include "tools/mesh/shadow_volume_builder.h"

inline constexpr std::uint32_t kShadowVertexStride = 24;
inline constexpr std::uint32_t kSkinnedShadowVertexStride = 44;

MeshDeclarationDesc ShadowVertexDeclaration(bool skinned);

// Corners closer than this are one vertex of the welded mesh.
inline constexpr float kShadowWeldDistance = 0.01f;

// Polygons (convex, counter-clockwise seen from outside) sharing their
// corners by position make one closed mesh; false with the builder's
// reason (an edge without a partner names its two ends) when they do not.
bool BuildPolygonShadowVolume(const std::vector<std::vector<QVVector>>& polygons, ShadowVolumeMesh& mesh,
                              std::string& error);

class CShadowBlockBuilder : public CPieceBlockBuilder {
public:
    explicit CShadowBlockBuilder(bool skinned);

    // The volume joins the current piece (a new one of the same material and
    // bones when the piece's 16-bit indices would overflow), every corner
    // bound to the bone slot with weight 1. False when the volume alone has
    // more corners than a piece can index.
    bool Add(const ShadowVolumeMesh& volume, std::uint8_t boneSlot = 0);

private:
    bool skinned_;
};
