// The box a shadow caster is tested as: its corners, edges, faces, the 27
// regions a light can lie in around it, and which edges and faces bound the
// caster's shadow volume from each region.
#pragma once

#include <array>
#include <cstdint>

#include "qv_math_vector.h"

// Corner k: x from max when bit 1 is set, y when bit 2, z when bit 0.
inline QVVector ShadowBoxCorner(const float box[6], std::uint32_t k) {
    return {box[(k & 2) ? 3 : 0], box[(k & 4) ? 4 : 1], box[(k & 1) ? 5 : 2]};
}

inline constexpr std::uint8_t kShadowBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                                         {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Faces 0 +y, 1 -y, 2 +x, 3 -x, 4 +z, 5 -z; positive outside the box.
inline constexpr float kShadowBoxFaceNormals[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0},
                                                      {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

inline float ShadowBoxFaceDistance(const float box[6], std::uint32_t face) {
    static constexpr std::uint8_t kSlot[6] = {4, 1, 3, 0, 5, 2};
    return (face & 1) ? -box[kSlot[face]] : box[kSlot[face]];
}

// Region r = ix + 3 iy + 9 iz, each index 0 below the box, 1 within, 2 above.
inline constexpr std::uint32_t kShadowRegionCount = 27;
inline constexpr std::uint32_t kShadowRegionDegenerate = 27;

namespace shadow_detail {

// The light is beyond the face along its axis.
constexpr bool FaceSeesRegion(std::uint32_t face, std::uint32_t region) {
    const std::uint32_t index[3] = {region % 3, (region / 3) % 3, region / 9};
    const std::uint32_t axis = face < 2 ? 1 : (face < 4 ? 0 : 2);
    return index[axis] == ((face & 1) ? 0u : 2u);
}

// The face a corner lies on along one axis.
constexpr std::uint32_t CornerFace(std::uint32_t corner, std::uint32_t axis) {
    if (axis == 0) return (corner & 2) ? 2 : 3;
    if (axis == 1) return (corner & 4) ? 0 : 1;
    return (corner & 1) ? 4 : 5;
}

constexpr std::uint32_t CornerAxisBit(std::uint32_t axis) { return axis == 0 ? 2u : (axis == 1 ? 4u : 1u); }

constexpr std::array<std::uint32_t, 6> MakeFaceMasks() {
    std::array<std::uint32_t, 6> masks{};
    for (std::uint32_t f = 0; f < 6; ++f) {
        for (std::uint32_t r = 0; r < kShadowRegionCount; ++r) {
            if (FaceSeesRegion(f, r)) masks[f] |= 1u << r;
        }
    }
    return masks;
}

// An edge is on the silhouette when exactly one of its two faces sees the light.
constexpr std::array<std::uint32_t, 12> MakeEdgeMasks() {
    std::array<std::uint32_t, 12> masks{};
    for (std::uint32_t e = 0; e < 12; ++e) {
        const std::uint32_t a = kShadowBoxEdges[e][0], b = kShadowBoxEdges[e][1];
        std::uint32_t faces[2] = {0, 0};
        std::uint32_t found = 0;
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            if (((a ^ b) & CornerAxisBit(axis)) == 0) faces[found++] = CornerFace(a, axis);
        }
        for (std::uint32_t r = 0; r < kShadowRegionCount; ++r) {
            if (FaceSeesRegion(faces[0], r) != FaceSeesRegion(faces[1], r)) masks[e] |= 1u << r;
        }
    }
    return masks;
}

}  // namespace shadow_detail

inline constexpr std::array<std::uint32_t, 6> kShadowFaceMasks = shadow_detail::MakeFaceMasks();
inline constexpr std::array<std::uint32_t, 12> kShadowEdgeMasks = shadow_detail::MakeEdgeMasks();
