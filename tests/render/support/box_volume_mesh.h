// A box as a closed triangle mesh (counter-clockwise seen from outside) and
// its shadow-volume mesh, for the shadow-volume tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/mesh/shadow_volume_builder.h"

namespace shadow_test {

// Corner k takes hi.x with bit 0, hi.y with bit 1, hi.z with bit 2.
inline void BoxMesh(const QVVector& lo, const QVVector& hi, std::vector<QVVector>& positions,
                    std::vector<std::uint32_t>& triangles) {
    positions.clear();
    triangles.clear();
    for (std::uint32_t k = 0; k < 8; ++k) {
        positions.push_back({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
    }
    const std::uint32_t quads[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    for (const auto& q : quads) {
        for (const std::uint32_t i : {q[0], q[1], q[2], q[0], q[2], q[3]}) triangles.push_back(i);
    }
}

inline ShadowVolumeMesh BoxVolume(const QVVector& lo, const QVVector& hi) {
    std::vector<QVVector> positions;
    std::vector<std::uint32_t> triangles;
    BoxMesh(lo, hi, positions, triangles);
    ShadowVolumeMesh mesh;
    std::string error;
    EXPECT_TRUE(BuildShadowVolumeMesh(positions, triangles, mesh, error)) << error;
    return mesh;
}

}  // namespace shadow_test
