// An independent check of boxes against convex brushes: the brush's corners
// and edges from its face planes, then the separating-axis test of an
// axis-aligned box against that solid, in doubles.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "tools/world/brush_builder.h"

namespace oracle {

struct D3 {
    double x = 0, y = 0, z = 0;
    D3 operator+(const D3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    D3 operator-(const D3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    D3 operator*(double f) const { return {x * f, y * f, z * f}; }
    double Dot(const D3& b) const { return x * b.x + y * b.y + z * b.z; }
    D3 Cross(const D3& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
    double Length() const { return std::sqrt(Dot(*this)); }
};

inline D3 ToD3(const QVVector& v) { return {v.x, v.y, v.z}; }

class ConvexSolid {
public:
    explicit ConvexSolid(const Brush& brush) {
        const std::size_t n = brush.faces.size();
        for (const BrushFace& face : brush.faces) {
            normals_.push_back(ToD3(face.normal));
            distances_.push_back(face.distance);
        }
        // Corners: where three planes meet inside all the others.
        std::vector<std::array<std::size_t, 3>> cornerFaces;
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b = a + 1; b < n; ++b) {
                for (std::size_t c = b + 1; c < n; ++c) {
                    const D3 &na = normals_[a], &nb = normals_[b], &nc = normals_[c];
                    const double det = na.Dot(nb.Cross(nc));
                    if (std::fabs(det) < 1e-9) continue;
                    const D3 p = (nb.Cross(nc) * distances_[a] + nc.Cross(na) * distances_[b] +
                                  na.Cross(nb) * distances_[c]) * (1.0 / det);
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
                if (shared >= 2) edges_.push_back(normals_[a].Cross(normals_[b]));
            }
        }
    }

    // The largest gap between the box and the solid along any separating
    // axis: positive when they are apart, negative by the depth at which
    // they overlap.
    double Separation(const QVVector& centre, const QVVector& halfExtents) const {
        const D3 c = ToD3(centre);
        const D3 h = ToD3(halfExtents);
        double best = -1e300;
        const auto tryAxis = [&](D3 axis) {
            const double length = axis.Length();
            if (length < 1e-9) return;
            axis = axis * (1.0 / length);
            const double reach = std::fabs(axis.x) * h.x + std::fabs(axis.y) * h.y + std::fabs(axis.z) * h.z;
            double lo = 1e300, hi = -1e300;
            for (const D3& p : corners_) {
                const double d = axis.Dot(p);
                lo = std::fmin(lo, d);
                hi = std::fmax(hi, d);
            }
            const double at = axis.Dot(c);
            best = std::fmax(best, std::fmax(lo - (at + reach), (at - reach) - hi));
        };
        const D3 boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const D3& axis : boxAxes) tryAxis(axis);
        for (const D3& normal : normals_) tryAxis(normal);
        for (const D3& edge : edges_) {
            for (const D3& axis : boxAxes) tryAxis(edge.Cross(axis));
        }
        return best;
    }

private:
    std::vector<D3> normals_;
    std::vector<double> distances_;
    std::vector<D3> corners_;
    std::vector<D3> edges_;
};

}  // namespace oracle
