// An independent check of boxes against convex brushes: the brush's corners
// and edges from its face planes, then the separating-axis test of an
// axis-aligned box against that solid, in doubles.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "tests/world/support/sweep_oracle.h"
#include "tools/world/brush_builder.h"

namespace oracle {

inline V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 ToV3(const QVVector& v) { return {v.x, v.y, v.z}; }

class ConvexSolid {
public:
    explicit ConvexSolid(const Brush& brush) {
        const std::size_t n = brush.faces.size();
        for (const BrushFace& face : brush.faces) {
            normals_.push_back(ToV3(face.normal));
            distances_.push_back(face.distance);
        }
        // Corners: where three planes meet inside all the others.
        std::vector<std::array<std::size_t, 3>> cornerFaces;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a + 1; b < n; ++b) {
                for (std::size_t c = b + 1; c < n; ++c) {
                    const V3 &na = normals_[a], &nb = normals_[b], &nc = normals_[c];
                    const double det = na.Dot(Cross(nb, nc));
                    if (std::fabs(det) < 1e-9) continue;
                    const V3 p = (Cross(nb, nc) * distances_[a] + Cross(nc, na) * distances_[b] +
                                  Cross(na, nb) * distances_[c]) * (1.0 / det);
                    bool inside = true;
                    for (std::size_t f = 0; f < n && inside; ++f) inside = normals_[f].Dot(p) - distances_[f] <= 1e-6;
                    if (!inside) continue;
                    corners_.push_back(p);
                    cornerFaces.push_back({a, b, c});
                }
            }
        }
        // Edges: pairs of faces two corners share.
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a + 1; b < n; ++b) {
                int shared = 0;
                for (const auto& faces : cornerFaces) {
                    const auto has = [&faces](std::size_t f) { return faces[0] == f || faces[1] == f || faces[2] == f; };
                    shared += has(a) && has(b) ? 1 : 0;
                }
                if (shared >= 2) edges_.push_back(Cross(normals_[a], normals_[b]));
            }
        }
    }

    // The largest gap between the box and the solid along any separating
    // axis: positive when they are apart, negative by the depth at which
    // they overlap.
    double Separation(const QVVector& centre, const QVVector& halfExtents) const {
        const V3 c = ToV3(centre);
        const V3 h = ToV3(halfExtents);
        double best = -1e300;
        const auto tryAxis = [&](V3 axis) {
            const double length = std::sqrt(axis.Dot(axis));
            if (length < 1e-9) return;
            axis = axis * (1.0 / length);
            const double reach = std::fabs(axis.x) * h.x + std::fabs(axis.y) * h.y + std::fabs(axis.z) * h.z;
            double lo = 1e300, hi = -1e300;
            for (const V3& p : corners_) {
                const double d = axis.Dot(p);
                lo = std::fmin(lo, d);
                hi = std::fmax(hi, d);
            }
            const double at = axis.Dot(c);
            best = std::fmax(best, std::fmax(lo - (at + reach), (at - reach) - hi));
        };
        const V3 boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const V3& axis : boxAxes) tryAxis(axis);
        for (const V3& normal : normals_) tryAxis(normal);
        for (const V3& edge : edges_) {
            for (const V3& axis : boxAxes) tryAxis(Cross(edge, axis));
        }
        return best;
    }

private:
    std::vector<V3> normals_;
    std::vector<double> distances_;
    std::vector<V3> corners_;
    std::vector<V3> edges_;
};

}  // namespace oracle
