// Shadow-volume meshes from closed meshes: closed themselves, and closed
// still once the faces turned from a light are pushed away from it.
#include "tools/mesh/shadow_volume_builder.h"

#include "render/support/box_volume_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

void UnitBox(std::vector<QVVector>& positions, std::vector<std::uint32_t>& triangles) {
    shadow_test::BoxMesh({-1, -1, -1}, {1, 1, 1}, positions, triangles);
}

QVVector RightCross(const QVVector& a, const QVVector& b) { return b.Cross(a); }

ShadowVolumeMesh UnitBoxVolume() { return shadow_test::BoxVolume({-1, -1, -1}, {1, 1, 1}); }

TEST(ShadowVolumeBuilder, AClosedBoxGivesAClosedVolume) {
    const ShadowVolumeMesh mesh = UnitBoxVolume();
    ASSERT_EQ(mesh.vertices.size(), 36u);
    ASSERT_EQ(mesh.indices.size(), 36u + 18u * 6u);

    // Every corner carries its own face's outward normal.
    for (std::size_t f = 0; f < 12; ++f) {
        const ShadowVolumeVertex& v = mesh.vertices[3 * f];
        EXPECT_FLOAT_EQ(v.normal.Dot(v.position), 1.0f) << f;
    }
    // Each directed edge of the volume once, with exactly one partner; the
    // zero-length ones between two faces' copies of a corner stay zero
    // length however the corner moves, as every copy moves alike.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        for (int i = 0; i < 3; ++i) ++edges[{mesh.indices[t + i], mesh.indices[t + (i + 1) % 3]}];
    }
    int real = 0;
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        if (mesh.vertices[edge.first].position == mesh.vertices[edge.second].position) continue;
        ++real;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    // Three per face triangle, four per quad (its two sides and diagonal).
    EXPECT_EQ(real, 3 * 12 + 4 * 18);
}

TEST(ShadowVolumeBuilder, ExtrudedAwayFromALightItEnclosesTheShadow) {
    // Light at y 10: only the top faces it. Pushed to 11 p - 10 L, the rest
    // makes a frustum from the top (half 1, y 1) to half 11 at y -89, then a
    // prism of half 11 down to y -111: 30 (4 + 484 + 44) + 484 * 22.
    const ShadowVolumeMesh mesh = UnitBoxVolume();
    const QVVector light{0, 10, 0};
    std::vector<QVVector> moved;
    for (const ShadowVolumeVertex& v : mesh.vertices) {
        const bool away = v.normal.Dot(light - v.position) < 0.0f;
        moved.push_back(away ? v.position * 11.0f - light * 10.0f : v.position);
    }
    // Measured from two origins: only a closed surface gives both the same.
    for (const QVVector& origin : {QVVector{0, 0, 0}, QVVector{5, -30, 7}}) {
        double volume = 0;
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
            const QVVector a = moved[mesh.indices[t]] - origin;
            const QVVector b = moved[mesh.indices[t + 1]] - origin;
            const QVVector c = moved[mesh.indices[t + 2]] - origin;
            volume += a.Dot(RightCross(b, c)) / 6.0;
        }
        EXPECT_NEAR(volume, 15960.0 + 10648.0, 1.0);
    }
}

TEST(ShadowVolumeBuilder, RefusesWhatCannotMakeAClosedVolume) {
    std::vector<QVVector> positions;
    std::vector<std::uint32_t> box;
    UnitBox(positions, box);
    std::vector<std::uint32_t> open(box.begin(), box.end() - 3);
    std::vector<std::uint32_t> doubled = box;
    doubled.insert(doubled.end(), box.begin(), box.begin() + 3);
    std::vector<std::uint32_t> flipped = box;
    std::swap(flipped[1], flipped[2]);
    std::vector<std::uint32_t> flat = box;
    flat.insert(flat.end(), {0, 1, 1});
    std::vector<std::uint32_t> outside = box;
    outside[4] = 8;
    struct Case {
        const char* name;
        const std::vector<std::uint32_t>& triangles;
        const char* message;
    };
    const Case cases[] = {
        {"a face missing", open, "has no partner"},
        {"a face twice", doubled, "runs the same way in two faces"},
        {"a face wound backwards", flipped, "runs the same way in two faces"},
        {"a face without area", flat, "triangle 12 at (-1 -1 -1) has no area"},
        {"a vertex past the list", outside, "triangle 1 names vertex 8 of 8"},
        {"no triangles", {}, "whole triangles"},
    };
    for (const Case& c : cases) {
        ShadowVolumeMesh mesh;
        mesh.indices = {7};
        std::string error;
        EXPECT_FALSE(BuildShadowVolumeMesh(positions, c.triangles, mesh, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(mesh.indices, std::vector<std::uint32_t>{7}) << c.name;
    }
}

}  // namespace
