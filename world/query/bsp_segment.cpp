#include "world/query/bsp_segment.h"

#include <algorithm>

#include "world/query/pending_stack.h"

namespace {

bool IsLeaf(const WorldBspNode* node) { return !node || node->leafFlags != kLeafNone || !node->poly; }

// A node still to search, or (resuming) one whose near side was searched
// without a hit and whose own polygon and far side come next.
struct SearchFrame {
    const WorldBspNode* node = nullptr;
    QVVector a;
    QVVector b;
    float length = 0.0f;
    bool resume = false;
};

// How the segment meets the node's plane.
struct Crossing {
    float u = 0.0f;
    float v = 0.0f;
    float t = 0.0f;
    float epsilon = 0.0f;
    bool parallel = false;
    bool startOff = false;  // the start lies beyond the tolerance
    bool nearFront = false;
};

// Sub-segments carry their own length, so the tolerance along the segment
// stays 0.01 units at every depth.
Crossing Cross(const WorldPoly& poly, const QVVector& a, const QVVector& b, float length) {
    Crossing c;
    c.u = poly.PlaneDistance(a);
    c.v = poly.PlaneDistance(b);
    c.epsilon = length >= kBspSegmentTolerance ? kBspSegmentTolerance / length : 0.0f;
    c.startOff = c.u > kBspSegmentTolerance || c.u < -kBspSegmentTolerance;
    c.nearFront = c.u > kBspSegmentTolerance ? true : (c.u < -kBspSegmentTolerance ? false : c.v < 0.0f);
    c.parallel = c.v == c.u;
    c.t = c.parallel ? 0.0f : -c.u / (c.v - c.u);
    return c;
}

}  // namespace

bool PointInBspPoly(const WorldPoly& poly, const QVVector& point) {
    if (VectorDistSqr(point, poly.centre) > poly.radius * poly.radius) return false;
    const std::uint32_t count = poly.GetVertexCount();
    if (count == 0) return false;
    const QVVector& normal = *poly.normal;
    const QVVector* previous = &poly.Vertex(count - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QVVector& current = poly.Vertex(i);
        // (c - p).Cross(n) is n x (c - p): it points into the polygon.
        QVVector inward = (current - *previous).Cross(normal);
        inward.Normalize();
        if ((point - current).Dot(inward) < kPointInPolyTolerance) return false;
        previous = &current;
    }
    return true;
}

bool SegmentHitsBsp(const WorldBspNode* root, const QVVector& from, const QVVector& to, BspSegmentHit& hit) {
    PendingStack<SearchFrame> pending;
    pending.Push({root, from, to, (to - from).Mag(), false});
    SearchFrame frame;
    while (pending.Pop(frame)) {
        const WorldBspNode* const node = frame.node;
        if (IsLeaf(node)) continue;
        const WorldPoly& poly = *node->poly;
        const Crossing c = Cross(poly, frame.a, frame.b, frame.length);
        if (!frame.resume) {
            if (c.u > kBspSegmentTolerance && c.v > kBspSegmentTolerance) {
                pending.Push({node->front, frame.a, frame.b, frame.length, false});
                continue;
            }
            if (c.u < -kBspSegmentTolerance && c.v < -kBspSegmentTolerance) {
                pending.Push({node->back, frame.a, frame.b, frame.length, false});
                continue;
            }
            if (c.startOff || c.parallel) {
                const float nearEnd = c.parallel ? 1.0f : std::min(c.t + c.epsilon, 1.0f);
                pending.Push({node, frame.a, frame.b, frame.length, true});
                pending.Push({c.nearFront ? node->front : node->back, frame.a, VectorLerp(frame.a, frame.b, nearEnd),
                              frame.length * nearEnd, false});
                continue;
            }
        }
        // Polygons are hit only from the front: a start on the plane or a
        // hair behind it, moving back, crosses it at or behind the start.
        if (c.nearFront) {
            const QVVector q = c.parallel ? frame.a : VectorLerp(frame.a, frame.b, c.t);
            if (c.u > 0.0f && PointInBspPoly(poly, q)) {
                bool accepted = true;
                if (hit.polyFilter) {
                    const PolyHandle handle = hit.bsp ? hit.bsp->GetPolyHandle(*node) : PolyHandle{};
                    accepted = hit.polyFilter(handle, hit.filterUser, hit.toWorld ? hit.toWorld->Apply(q) : q) != 0;
                }
                if (accepted) {
                    hit.node = node;
                    hit.point = q;
                    return true;
                }
            }
        } else if (c.t > 1.0f - c.epsilon) {
            continue;
        }
        const float farStart = std::max(c.t - c.epsilon, 0.0f);
        pending.Push({c.nearFront ? node->back : node->front, VectorLerp(frame.a, frame.b, farStart), frame.b,
                      frame.length * (1.0f - farStart), false});
    }
    return false;
}

const WorldBspNode* SegmentHitsBspPlane(const WorldBspNode* root, const QVVector& from, const QVVector& to,
                                        QVVector& point, QVPlane& plane) {
    BspSegmentHit hit;
    if (!SegmentHitsBsp(root, from, to, hit)) return nullptr;
    point = hit.point;
    plane = {*hit.node->poly->normal, hit.node->poly->distance};
    return hit.node;
}
