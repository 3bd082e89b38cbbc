/*
 * Answers overlap, sweep and plane-side questions for axis-aligned boxes against BSP polygons.
 * IntersectBoxWithWorldModel prepares a WalkBox and starts one of two tree walks; both run on
 * WalkBoxSphere, which skips subtrees by the bounding sphere and leaves the nodes the sphere
 * straddles to a callback. Sphere tests happen in the BSP's space and exact box tests in the box's
 * own, so the centre is carried one way and normals and vertices the other. The polygon sweep and
 * the plane classifiers stand apart from the walks, and no state is kept between calls.
 */
#include "world/move/bsp_box_tests.h"

#include <cmath>

#include "world/bsp/world_model_object.h"
#include "world/query/pending_stack.h"

namespace {

// A null child, a node with a leaf flag and a node without a polygon all end the descent. A node
// that fails this test therefore has a polygon whose plane can be read.
bool IsLeaf(const WorldBspNode* node) { return !node || node->leafFlags != kLeafNone || !node->poly; }
bool IsSolidLeaf(const WorldBspNode* node) { return node && (node->leafFlags & kLeafSolid) != 0; }

// How far the box reaches from its centre along a unit normal. For the normal (0.6, 0.8, 0) and
// half extents (10, 5, 10) that is 6 + 4 = 10.
float Extent(const QVVector& normal, const QVVector& halfExtents) {
    return std::fabs(normal.x) * halfExtents.x + std::fabs(normal.y) * halfExtents.y +
           std::fabs(normal.z) * halfExtents.z;
}

// The box as the walks see it: centre (in the BSP's space), half extents
// and sphere radius, with the rotation that takes BSP normals to world space.
struct WalkBox {
    // Stays in world space even when the centre below is moved into the BSP's space.
    QVBox box;
    QVVector centre;
    QVVector halfExtents;
    float radius = 0.0f;
    // Null when the BSP is already in world space; then normals and vertices are used as they are.
    const QVMatrix34* toWorld = nullptr;

    QVVector WorldNormal(const QVVector& n) const { return toWorld ? toWorld->Apply3x3(n) : n; }
};

using NodeStack = PendingStack<const WorldBspNode*>;

// The walk both box tests share: each node the box's sphere lies clear of
// sends it to that side; at the others `across` (node, signed distance of
// the centre, pending nodes) answers true to end the walk with a hit, else
// hands back the next node. A solid leaf is a hit when `solidHits`.
template <class Across>
bool WalkBoxSphere(const WorldBspNode* node, const WalkBox& walk, bool solidHits, Across across) {
    // Holds subtrees that still have to be visited after the current path ends in a leaf. When it
    // is empty as well, the whole reachable tree was searched without a hit.
    NodeStack pending;
    while (true) {
        if (IsLeaf(node)) {
            if (solidHits && IsSolidLeaf(node)) return true;
            if (!pending.Pop(node)) return false;
            continue;
        }
        const float s = node->poly->PlaneDistance(walk.centre);
        // The comparisons are strict, so a sphere that just touches the plane counts as straddling
        // and goes to the callback.
        if (s > walk.radius) {
            node = node->front;
        } else if (s < -walk.radius) {
            node = node->back;
        } else if (across(node, s, pending)) {
            return true;
        }
    }
}

bool BoxInSolidLeaf(const WorldBspNode* root, const WalkBox& walk) {
    return WalkBoxSphere(root, walk, true, [&walk](const WorldBspNode*& node, float s, NodeStack& pending) {
        // The half extents lie along world axes, so the normal is rotated before it is measured
        // against them. The distance s comes from the BSP's space and can be compared with the
        // result because the transform is taken to keep lengths.
        const float e = Extent(walk.WorldNormal(*node->poly->normal), walk.halfExtents);
        if (s > e) {
            node = node->front;
        } else if (s < -e) {
            node = node->back;
        } else {
            // The back child is settled here: solid ends the walk, another leaf is dropped and a
            // subtree is kept for later. The front child needs no such test, since it becomes the
            // current node and WalkBoxSphere checks it for solidity.
            if (IsSolidLeaf(node->back)) return true;
            if (!IsLeaf(node->back)) pending.Push(node->back);
            node = node->front;
        }
        return false;
    });
}

bool BoxTouchesBspPolygons(const WorldBspNode* root, const WalkBox& walk) {
    const BoxSphere sphere{walk.centre, walk.radius};
    return WalkBoxSphere(root, walk, false, [&](const WorldBspNode*& node, float, NodeStack& pending) {
        // The polygon lies in the node's plane, so it needs testing only where the sphere reaches
        // that plane. Solid leaves do not count in this walk; nodes without a touching polygon
        // just lead on to both sides.
        if (BoxTouchesPolygon(sphere, *node->poly, walk.box, walk.toWorld)) return true;
        if (!IsLeaf(node->back)) pending.Push(node->back);
        node = node->front;
        return false;
    });
}

float Axis(const QVVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// For a plane facing an axis, the dot product shrinks to one coordinate. With a positive normal
// the low face is nearest, with a negative one the high face. A box from x = 12 to 20 against +x
// at 10 gives nearest 2 and farthest 10, in front; against -x at -10 it gives -10 and -2, behind.
template <int kAxis, bool kNegative>
int ClassifyAlongAxis(BoxPlaneRecord& record) {
    const float d = record.plane.dist;
    const float lo = Axis(record.boxMin, kAxis);
    const float hi = Axis(record.boxMax, kAxis);
    const float nearest = kNegative ? -hi - d : lo - d;
    const float farthest = kNegative ? -lo - d : hi - d;
    record.distance = nearest;
    if (record.distanceValid) *record.distanceValid = 1;
    // The tolerance is negative, -0.001, so a box sunk 0.0005 into the plane still counts as in
    // front. To be behind, even its farthest point has to be at -0.001 or lower.
    if (nearest > kBoxPlaneTolerance) return kBoxInFront;
    if (farthest <= kBoxPlaneTolerance) return kBoxBehind;
    return kBoxStraddles;
}

int ClassifyOblique(BoxPlaneRecord& record) {
    const QVVector& n = record.plane.normal;
    const float c = n.Dot(record.sphere.centre) - record.plane.dist;
    // The sphere settles clear cases without the box. The distance is then not written and the
    // valid flag is cleared, so a caller must look at the flag before using the distance.
    if (c > record.sphere.radius || c < -record.sphere.radius) {
        if (record.distanceValid) *record.distanceValid = 0;
        return c > 0.0f ? kBoxInFront : kBoxBehind;
    }
    const float e = Extent(n, (record.boxMax - record.boxMin) * 0.5f);
    record.distance = c - e;
    if (record.distanceValid) *record.distanceValid = 1;
    if (c - e > kBoxPlaneTolerance) return kBoxInFront;
    if (c + e <= kBoxPlaneTolerance) return kBoxBehind;
    return kBoxStraddles;
}

}  // namespace

// The order is part of the contract: the index is twice the axis, plus one for a negative normal.
// Index 3 is therefore -y, and 6 takes planes that face no axis.
const BoxPlaneClassifier BoxPlaneClassifiers[7] = {
    ClassifyAlongAxis<0, false>, ClassifyAlongAxis<0, true>, ClassifyAlongAxis<1, false>, ClassifyAlongAxis<1, true>,
    ClassifyAlongAxis<2, false>, ClassifyAlongAxis<2, true>, ClassifyOblique,
};

// The sphere's radius is not derived here. ClassifyOblique depends on it to cover the box, so it
// has to be set along with these values.
void BoxPlaneRecord::SetBox(const QVVector& centre, const QVVector& halfExtents) {
    boxMin = centre - halfExtents;
    boxMax = centre + halfExtents;
    sphere.centre = centre;
}

// Negative when the box reaches through the plane. Over a floor with normal (0, 1, 0) at 0, a
// centre at height 5 with half height 3 gives 2.
float BoxPlaneNearestDistance(const QVPlane& plane, const QVVector& centre, const QVVector& halfExtents) {
    return plane.normal.Dot(centre) - plane.dist - Extent(plane.normal, halfExtents);
}

bool SegmentOverlapsBox(const QVVector& p0, const QVVector& p1, const QVVector& h, const QVVector& centre) {
    // The segment is held as its midpoint relative to the box and its half vector, so each test
    // below compares one distance with the sum of two reaches.
    const QVVector m = (p0 + p1) * 0.5f - centre;
    const QVVector d = (p1 - p0) * 0.5f;
    const QVVector ad{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    if (std::fabs(m.x) > h.x + ad.x || std::fabs(m.y) > h.y + ad.y || std::fabs(m.z) > h.z + ad.z) return false;
    // These three use the segment crossed with each box axis, which catches diagonal misses. For a
    // unit box at the origin and the segment (3, 0, 0) to (0, 3, 0), the face axes pass with 1.5
    // against 2.5, but the last line finds 4.5 against 3 and reports a miss.
    if (std::fabs(m.y * d.z - m.z * d.y) > h.y * ad.z + h.z * ad.y) return false;
    if (std::fabs(m.z * d.x - m.x * d.z) > h.x * ad.z + h.z * ad.x) return false;
    if (std::fabs(m.x * d.y - m.y * d.x) > h.x * ad.y + h.y * ad.x) return false;
    return true;
}

namespace {

// Polygons may carry as many vertices as their count byte holds.
using PolyVertices = QVVector[255];

// The polygon's vertices and plane where the box is (through the matrix
// when there is one); the vertex count.
std::uint32_t PolygonInBoxSpace(const WorldPoly& poly, const QVMatrix34* toWorld, PolyVertices& vertices, QVPlane& plane) {
    const std::uint32_t count = poly.GetVertexCount();
    for (std::uint32_t i = 0; i < count; ++i) vertices[i] = toWorld ? toWorld->Apply(poly.Vertex(i)) : poly.Vertex(i);
    plane = {*poly.normal, poly.distance};
    // The matrix may move the polygon as well as turn it, so the plane distance is taken afresh
    // from a transformed vertex. With no vertices the plane stays untransformed, and both callers
    // stop at a count of 0.
    if (toWorld && count > 0) {
        plane.normal = toWorld->Apply3x3(*poly.normal);
        plane.dist = plane.normal.Dot(vertices[0]);
    }
    return count;
}

}  // namespace

BoxPolygonContact SweepBoxAgainstPolygon(const WorldPoly& poly, const QVMatrix34* toWorld, const QVVector& start,
                                         const QVVector& path, const QVVector& halfExtents) {
    BoxPolygonContact contact;
    PolyVertices vertices;
    QVPlane plane;
    const std::uint32_t count = PolygonInBoxSpace(poly, toWorld, vertices, plane);
    if (count == 0) return contact;
    // Along each axis the box is deeper in than the tolerance while its
    // centre lies strictly inside (lo, hi); the contact opens when every
    // axis is, and its plane is that of the axis that closed last.
    constexpr float kDepth = -kBoxPlaneTolerance;
    // Both bounds are fractions of the path. They start at the float limits so that the first axis
    // with movement replaces them; with no movement at all they stay there, and the outcome is
    // either separated or inside at the start.
    float enter = -3.4028235e38f;
    float leave = 3.4028235e38f;
    QVVector lastAxis;
    float lastLo = 0.0f;
    float lastHi = 0.0f;
    bool lastFromBelow = false;
    bool separated = false;
    const auto tryAxis = [&](QVVector axis) {
        const float length = axis.Mag();
        // An edge parallel to a box axis gives a cross product near zero, which has no direction
        // to test and is passed over.
        if (separated || length < 1e-6f) return;
        axis *= 1.0f / length;
        float lo = axis.Dot(vertices[0]);
        float hi = lo;
        for (std::uint32_t i = 1; i < count; ++i) {
            const float d = axis.Dot(vertices[i]);
            lo = std::fmin(lo, d);
            hi = std::fmax(hi, d);
        }
        const float reach = Extent(axis, halfExtents);
        // The polygon's span is widened by the box's reach, then narrowed by 0.001 at each end.
        // For a floor at 0 and half height 5 it is -4.999 to 4.999; a box falling from 10 by 10
        // enters at 0.5001 and would leave at 1.4999.
        const float deepLo = lo - reach + kDepth;
        const float deepHi = hi + reach - kDepth;
        const float at = axis.Dot(start);
        const float speed = axis.Dot(path);
        // Without movement along an axis, a centre outside the span stays outside for the whole
        // path, so this one axis rules out contact. A span that the tolerance has used up does the
        // same.
        if (deepLo >= deepHi || (speed == 0.0f && !(at > deepLo && at < deepHi))) {
            separated = true;
            return;
        }
        if (speed == 0.0f) return;
        const float toLo = (deepLo - at) / speed;
        const float toHi = (deepHi - at) / speed;
        const float axisEnter = std::fmin(toLo, toHi);
        leave = std::fmin(leave, std::fmax(toLo, toHi));
        // Strictly greater, so on a tie the axis tried first keeps the contact: box axes, then the
        // polygon's normal, then the edge products.
        if (axisEnter > enter) {
            enter = axisEnter;
            lastAxis = axis;
            lastLo = lo;
            lastHi = hi;
            lastFromBelow = speed > 0.0f;
        }
    };
    const QVVector boxAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const QVVector& axis : boxAxes) tryAxis(axis);
    tryAxis(plane.normal);
    for (std::uint32_t i = 0, previous = count - 1; i < count; previous = i++) {
        const QVVector edge = vertices[i] - vertices[previous];
        for (const QVVector& axis : boxAxes) tryAxis(edge.Cross(axis));
    }
    // No contact if some axis closes after another has opened again, if the last one closes beyond
    // the end of the path, or if they had already parted at the start.
    if (separated || !(enter < leave) || enter > 1.0f || leave <= 0.0f) return contact;
    if (enter <= 0.0f) {
        contact.startsInside = true;
        return contact;
    }
    contact.hit = true;
    // The polygon's supporting plane on that axis, facing the box: the box's
    // nearest-point distance to it is its gap along the axis.
    contact.plane = lastFromBelow ? QVPlane{-lastAxis, -lastLo} : QVPlane{lastAxis, lastHi};
    return contact;
}

bool BoxTouchesPolygon(const BoxSphere& sphere, const WorldPoly& poly, const QVBox& box, const QVMatrix34* toWorld) {
    if ((poly.flags & kPolyFlagBoxCollision) == 0) return false;
    // A cheap sphere test in the polygon's own space comes before any vertex is transformed. The
    // squared form avoids a root, and spheres that just touch go on.
    const float reach = sphere.radius + poly.radius;
    if (reach * reach < VectorDistSqr(sphere.centre, poly.centre)) return false;
    PolyVertices vertices;
    QVPlane plane;
    const std::uint32_t count = PolygonInBoxSpace(poly, toWorld, vertices, plane);
    if (count == 0) return false;
    const QVVector centre = (box.min + box.max) * 0.5f;
    const QVVector half = (box.max - box.min) * 0.5f;
    if (std::fabs(plane.normal.Dot(centre) - plane.dist) > Extent(plane.normal, half)) return false;

    // A vertex inside the box or an edge through it settles most overlaps. What is left is a box
    // that pierces the inside of the polygon without meeting its outline, which the steps below
    // look for.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (BoxContainsPoint(box, vertices[i])) return true;
    }
    for (std::uint32_t i = 0, previous = count - 1; i < count; previous = i++) {
        if (SegmentOverlapsBox(vertices[previous], vertices[i], half, centre)) return true;
    }

    // Where the box's edges pass through the plane (corners on it count).
    QVVector corners[8];
    float side[8];
    for (int i = 0; i < 8; ++i) {
        corners[i] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                      (i & 4) ? box.max.z : box.min.z};
        side[i] = plane.normal.Dot(corners[i]) - plane.dist;
    }
    // Room for the most that could be added: 8 corners and 12 edge crossings.
    QVVector points[20];
    int pointCount = 0;
    for (int i = 0; i < 8; ++i) {
        if (side[i] == 0.0f) points[pointCount++] = corners[i];
    }
    for (int i = 0; i < 8; ++i) {
        for (const int bit : {1, 2, 4}) {
            // Starting only from the corner whose bit is clear visits each of the 12 edges once.
            if (i & bit) continue;
            const int j = i | bit;
            // Strictly opposite signs leave out corners on the plane, which were added above, and
            // keep the divisor away from zero. Sides of -2 and 6 give -2 / -8, a crossing a
            // quarter of the way along.
            if ((side[i] < 0.0f && side[j] > 0.0f) || (side[i] > 0.0f && side[j] < 0.0f)) {
                points[pointCount++] = VectorLerp(corners[i], corners[j], side[i] / (side[i] - side[j]));
            }
        }
    }
    if (pointCount == 0) return false;

    for (std::uint32_t i = 0, previous = count - 1; i < count; previous = i++) {
        // Points into the polygon for the vertex order its normal implies. Each edge drops the
        // points on its outer side, so one that outlasts all edges lies within the polygon.
        const QVVector inward = (vertices[i] - vertices[previous]).Cross(plane.normal);
        for (int p = 0; p < pointCount;) {
            if ((points[p] - vertices[previous]).Dot(inward) >= 0.0f) {
                ++p;
                continue;
            }
            if (pointCount == 1) return false;
            // The last point fills the gap and p is not advanced, so the moved point is tested
            // against the same edge next.
            points[p] = points[--pointCount];
        }
    }
    return true;
}

bool IntersectBoxWithWorldModel(const CWorldModelObject& model, const QVBox& box, bool containerMode) {
    if (!model.bsp || !model.bsp->root) return false;
    WalkBox walk;
    walk.box = box;
    walk.centre = (box.min + box.max) * 0.5f;
    walk.halfExtents = (box.max - box.min) * 0.5f;
    walk.radius = walk.halfExtents.Mag();
    // Just the centre goes into model space; the box remains in the world. The radius is kept as
    // it is, which requires a transform without scaling.
    if (model.GetBspFlagBit1()) {
        walk.centre = model.worldToObject.Apply(walk.centre);
        walk.toWorld = &model.objectToWorld;
    }
    return containerMode ? BoxInSolidLeaf(model.bsp->root, walk) : BoxTouchesBspPolygons(model.bsp->root, walk);
}
