/*
 * Finds the nearest thing a segment hits, by offering objects one at a time to a search record
 * that lives on the caller's stack. A query first prepares its direction, length and flags, then
 * either the tree walk or a single given object feeds Offer, and Finish copies the winner out.
 * Offer runs the flag and sphere tests first, then the caller's object filter, then the exact
 * geometry, and asks the hit filter last. World models and containers are searched through their
 * BSP in model space, other objects through their world box.
 */
#include "world/query/segment_query.h"

#include "objects/base/qv_object.h"
#include "world/bsp/world_model_object.h"
#include "world/tree/world_tree.h"

namespace {

// The state of one query, on the caller's stack.
struct SegmentSearch {
    const SegmentQuery& query;
    QVVector direction;
    float length = 0.0f;
    // The start's position along direction, so that a dot product minus this value is a distance
    // from the start.
    float startPlane = 0.0f;
    bool allObjects = false;
    bool flaggedOnly = false;
    bool polygons = false;
    bool startInside = false;

    // Squared distance a new hit must beat. SetUp starts it at the squared segment length, so a
    // hit has to be nearer than the segment's end.
    float bestDistSqr = 0.0f;
    CQVObject* bestObject = nullptr;
    // Stays null when the best hit is a box, and Finish then reports surface flags of 0.
    const WorldBspNode* bestNode = nullptr;
    QVPlane bestPlane;
    QVVector bestPoint;
    PolyHandle bestHandle;

    explicit SegmentSearch(const SegmentQuery& q) : query(q) {}

    // False for a segment without length.
    bool SetUp() {
        const QVVector span = query.to - query.from;
        length = span.Mag();
        // Must come before the division below, which needs a length other than zero.
        if (length == 0.0f) return false;
        direction = span * (1.0f / length);
        bestDistSqr = length * length;
        startPlane = direction.Dot(query.from);
        allObjects = (query.flags & kSegmentQueryAllObjects) != 0;
        flaggedOnly = (query.flags & kSegmentQueryFlaggedOnly) != 0;
        polygons = (query.flags & kSegmentQueryPolygons) != 0;
        startInside = (query.flags & kSegmentQueryStartInside) != 0;
        return true;
    }

    bool Qualifies(const CQVObject& object) const {
        if (flaggedOnly && (object.flags & kSegmentQueryObjectFlags) == 0) return false;
        return allObjects || (object.internalFlags & kInternalMainWorldModel) != 0;
    }

    // Compares the object's sphere with the segment's slab, then with its endless line, so near
    // the ends it may keep an object that the exact test rejects. From the origin along +x with
    // length 10, a sphere of radius 3 at x = 12 is kept (12 <= 13) and one at x = 14 is dropped. A
    // radius of 0 always misses.
    bool SphereMisses(const CQVObject& object) const {
        const float r = object.radius;
        const float h = direction.Dot(object.pos) - startPlane;
        if (h < -r || h > length + r) return true;
        return VectorDistSqr(object.pos, query.from + direction * h) >= r * r;
    }

    // The segment goes into model space for the search, and the point and plane come back in world
    // space. The polygon filter is consulted, and a handle returned, only when the query asks for
    // polygons.
    bool HitWorldModel(const CWorldModelObject& model, QVVector& point, QVPlane& plane, const WorldBspNode*& node,
                       PolyHandle& handle) const {
        if (!model.bsp || !model.bsp->root) return false;
        const QVVector a = model.worldToObject.Apply(query.from);
        const QVVector b = model.worldToObject.Apply(query.to);
        BspSegmentHit hit;
        if (polygons) {
            hit.polyFilter = query.polyFilter;
            hit.filterUser = query.filterUser;
            hit.bsp = model.bsp;
            hit.toWorld = &model.objectToWorld;
        }
        if (!SegmentHitsBsp(model.bsp->root, a, b, hit)) return false;
        node = hit.node;
        point = model.objectToWorld.Apply(hit.point);
        plane = MatrixTransformPlane(model.objectToWorld, {*node->poly->normal, node->poly->distance});
        handle = polygons ? model.bsp->GetPolyHandle(*node) : PolyHandle{};
        return true;
    }

    void Offer(CQVObject& object) {
        if (!Qualifies(object) || SphereMisses(object)) return;
        if (query.objectFilter && query.objectFilter(&object, query.filterUser) == 0) return;
        QVVector point;
        QVPlane plane;
        const WorldBspNode* node = nullptr;
        PolyHandle handle;
        const ObjectType type = object.GetType();
        if (type == OBJTYPE_WORLDMODEL || type == OBJTYPE_CONTAINER) {
            if (!HitWorldModel(static_cast<const CWorldModelObject&>(object), point, plane, node, handle)) return;
        } else if (!SegmentHitsBox(query.from, query.to, object.boxMin, object.boxMax, startInside, point, plane)) {
            return;
        }
        const float distSqr = VectorDistSqr(point, query.from);
        // Ties keep the earlier object, and the negated form also turns away a distance that is
        // not a number.
        if (!(distSqr < bestDistSqr)) return;
        // Asked only for a hit that beats the best so far. A refusal leaves the previous best in
        // place.
        if (query.hitFilter && query.hitFilter(&object, query.hitUser) == 0) return;
        bestDistSqr = distSqr;
        bestObject = &object;
        bestNode = node;
        bestPlane = plane;
        bestPoint = point;
        bestHandle = handle;
    }

    bool Finish(SegmentQueryResult& result) const {
        if (!bestObject) return false;
        result.point = bestPoint;
        result.plane = bestPlane;
        result.object = bestObject;
        result.polyHandle = bestHandle;
        result.surfaceFlags = bestNode ? bestNode->poly->textureFlags : 0;
        return true;
    }
};

std::uint8_t OfferObject(CQVObject& object, void* user) {
    static_cast<SegmentSearch*>(user)->Offer(object);
    return 0;
}

// One axis of the box test: 0 no decision, 1 hit, -1 the whole test misses.
int TestFace(const QVVector& from, const QVVector& to, const QVVector& boxMin, const QVVector& boxMax, int axis,
             QVVector& point, QVPlane& plane) {
    const auto at = [](const QVVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); };
    const float start = at(from, axis);
    const float end = at(to, axis);
    float face;
    float sign;
    if (start < at(boxMin, axis)) {
        if (end < at(boxMin, axis)) return -1;
        face = at(boxMin, axis);
        sign = -1.0f;
    } else if (start > at(boxMax, axis)) {
        if (end > at(boxMax, axis)) return -1;
        face = at(boxMax, axis);
        sign = 1.0f;
    } else {
        return 0;
    }
    // The divisor cannot be zero: the start is strictly outside this face and the end is not
    // beyond it. For a box from 0 to 10, a segment from -5 to 15 gives t = 5 / 20 = 0.25.
    const float t = (face - start) / (end - start);
    const QVVector p = VectorLerp(from, to, t);
    const int u = (axis + 1) % 3;
    const int w = (axis + 2) % 3;
    if (!(at(boxMin, u) < at(p, u) && at(p, u) < at(boxMax, u))) return 0;
    if (!(at(boxMin, w) < at(p, w) && at(p, w) < at(boxMax, w))) return 0;
    point = p;
    // The crossing coordinate is set to the face itself, which removes the rounding left by the
    // interpolation.
    float* const coords[3] = {&point.x, &point.y, &point.z};
    *coords[axis] = face;
    plane.normal = {};
    float* const normal[3] = {&plane.normal.x, &plane.normal.y, &plane.normal.z};
    *normal[axis] = sign;
    // Keeps normal.Dot(point) equal to dist: a minimum face at -2 has normal -1 and dist 2.
    plane.dist = sign * face;
    return 1;
}

}  // namespace

bool SegmentHitsBox(const QVVector& from, const QVVector& to, const QVVector& boxMin, const QVVector& boxMax,
                    bool startInsideHits, QVVector& point, QVPlane& plane) {
    for (int axis = 0; axis < 3; ++axis) {
        const int face = TestFace(from, to, boxMin, boxMax, axis, point, plane);
        if (face < 0) return false;
        if (face > 0) return true;
    }
    // Reached when no face decided, which includes segments that start outside and pass the box
    // by, so the start must be tested for being inside.
    if (!startInsideHits || !BoxContainsPoint(QVBox{boxMin, boxMax}, from)) return false;
    point = from;
    // A start inside has no face to report, so the plane passes through the start and faces back
    // along the segment.
    plane.normal = from - to;
    plane.normal.Normalize();
    plane.dist = plane.normal.Dot(from);
    return true;
}

bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result, const CWorldTree& tree) {
    SegmentSearch search(query);
    if (!search.SetUp()) return false;
    tree.WalkSegment(query.from, query.to, OfferObject, &search);
    return search.Finish(result);
}

bool IntersectSegmentWithObject(const SegmentQuery& query, SegmentQueryResult& result, CQVObject* object) {
    if (!object) return false;
    SegmentSearch search(query);
    if (!search.SetUp()) return false;
    search.Offer(*object);
    return search.Finish(result);
}
