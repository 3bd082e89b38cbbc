/*
 * Checks that a triangle list forms a closed, consistently wound mesh and builds the faces and
 * edge quads of its shadow volume. The first pass copies each triangle's corners and records its
 * three directed edges; the second pairs every edge with its reverse and joins the two faces.
 * Everything goes into a local mesh that is handed over only on success.
 */
#include "tools/mesh/shadow_volume_builder.h"

#include <cstdio>
#include <map>
#include <utility>

namespace {

std::string PointText(const QVVector& p) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%g %g %g)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return text;
}

std::string EdgeText(const std::vector<QVVector>& positions, std::uint32_t a, std::uint32_t b) {
    return "edge " + PointText(positions[a]) + "-" + PointText(positions[b]);
}

// One use of an edge: the face and which of its corners starts it.
struct EdgeUse {
    std::uint32_t face = 0;
    std::uint32_t corner = 0;
};

}  // namespace

bool BuildShadowVolumeMesh(const std::vector<QVVector>& positions, const std::vector<std::uint32_t>& triangles,
                           ShadowVolumeMesh& mesh, std::string& error) {
    if (triangles.empty() || triangles.size() % 3 != 0) {
        error = "the shadow mesh needs whole triangles";
        return false;
    }
    const std::uint32_t faceCount = static_cast<std::uint32_t>(triangles.size() / 3);
    ShadowVolumeMesh built;
    built.vertices.reserve(triangles.size());
    // Directed edges a -> b as the faces run them.
    std::map<std::pair<std::uint32_t, std::uint32_t>, EdgeUse> directed;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const std::uint32_t* const corner = &triangles[3 * f];
        // All three indices are checked before a position is read through them.
        for (int i = 0; i < 3; ++i) {
            if (corner[i] >= positions.size()) {
                error = "triangle " + std::to_string(f) + " names vertex " + std::to_string(corner[i]) +
                        " of " + std::to_string(positions.size());
                return false;
            }
        }
        const QVVector& p0 = positions[corner[0]];
        // The usual right-handed product (the vector type's Cross is the reverse).
        QVVector normal = (positions[corner[2]] - p0).Cross(positions[corner[1]] - p0);
        const float length = normal.Mag();
        // The length is twice the triangle's area. The negated comparison also refuses a NaN,
        // which would pass a plain "less than" test.
        if (!(length > 1e-12f)) {
            error = "triangle " + std::to_string(f) + " at " + PointText(p0) + " has no area";
            return false;
        }
        normal *= 1.0f / length;
        for (std::uint32_t i = 0; i < 3; ++i) {
            built.vertices.push_back({positions[corner[i]], normal});
            // Corners are not shared: face f owns vertices 3f to 3f + 2, which lets the quads
            // below find a corner from its face number alone.
            built.indices.push_back(3 * f + i);
            const std::pair<std::uint32_t, std::uint32_t> edge{corner[i], corner[(i + 1) % 3]};
            // emplace refuses a key that is already there, so each direction of an edge belongs to
            // one face at most.
            if (!directed.emplace(edge, EdgeUse{f, i}).second) {
                error = EdgeText(positions, edge.first, edge.second) + " runs the same way in two faces: they are wound apart or more than two share it";
                return false;
            }
        }
    }
    for (const auto& [edge, use] : directed) {
        const auto partner = directed.find({edge.second, edge.first});
        if (partner == directed.end()) {
            error = EdgeText(positions, edge.first, edge.second) + " has no partner: the mesh is not closed";
            return false;
        }
        // Each pair once, from its lower-numbered start.
        if (edge.first > edge.second) continue;
        // a and b are the edge's ends, t this face and u its partner, which runs the edge from b
        // to a. With corner 0 of face 0 and corner 2 of face 3, at is 0, bt 1, bu 11 and au 9,
        // giving the triangles 1 0 9 and 1 9 11.
        const std::uint32_t at = 3 * use.face + use.corner;
        const std::uint32_t bt = 3 * use.face + (use.corner + 1) % 3;
        const std::uint32_t bu = 3 * partner->second.face + partner->second.corner;
        const std::uint32_t au = 3 * partner->second.face + (partner->second.corner + 1) % 3;
        // The side runs the shared edge against the first face's direction.
        for (const std::uint32_t index : {bt, at, au, bt, au, bu}) built.indices.push_back(index);
    }
    // A cube of 12 triangles ends with 36 vertices and, for its 18 edges, 36 + 18 * 6 = 144
    // indices.
    mesh = std::move(built);
    return true;
}
