/*
 * Finds the polygons of one world model near a point and hands them, clipped, to a callback. The
 * point is brought into model space, where the BSP walk and the sphere test run on the stored
 * data; only polygons that pass are moved to world space, where the caller's planes lie.
 * PolygonWalk carries the state of one query: its Run picks the nodes, and Consider tests, clips
 * and delivers one polygon. A callback that returns false ends the walk.
 */
#include "client/interface/world_model_polygons.h"

#include <unordered_set>
#include <vector>

#include "world/bsp/world_bsp.h"
#include "world/bsp/world_model_object.h"

namespace {

// Positive in front, negative behind: with normal (0, 1, 0) and dist 10, a point at y = 12 gives
// 2. The normal must have unit length for the result to be compared with a radius.
float PlaneSide(const QVClipPlane& plane, const QVVector& point) { return plane.normal.Dot(point) - plane.dist; }

// Keeps the part of the polygon on the plane's front side (on the plane
// counts as in front). The buffers grow as they must: a polygon of any size
// and any number of planes fits.
void ClipToFront(const std::vector<QVVector>& in, const QVClipPlane& plane, std::vector<QVVector>& out) {
    // The two vectors must be different ones, as the output is emptied before the input is read.
    out.clear();
    const std::size_t count = in.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QVVector& a = in[i];
        // The modulo closes the polygon with the edge from the last corner to the first. An empty
        // input skips the loop, so there is no division by zero.
        const QVVector& b = in[(i + 1) % count];
        const float da = PlaneSide(plane, a);
        const float db = PlaneSide(plane, b);
        if (da >= 0.0f) out.push_back(a);
        if ((da >= 0.0f) != (db >= 0.0f)) {
            // The ends lie on different sides, so da - db cannot be 0. With da = 3 and db = -1, t
            // is 0.75, three quarters of the way from a to b. The crossing is added after a, which
            // keeps the corners in order.
            const float t = da / (da - db);
            out.push_back(a + (b - a) * t);
        }
    }
}

class PolygonWalk {
public:
    PolygonWalk(const CWorldModelObject& model, const QVVector& local, float radius, std::uint32_t planeCount,
                const QVClipPlane* planes, WorldModelPolygonFn callback, void* user)
        : model_(model), local_(local), radius_(radius), planeCount_(planeCount), planes_(planes),
          callback_(callback), user_(user) {}

    void Run() {
        std::vector<const WorldBspNode*> pending;
        if (model_.bsp->root) pending.push_back(model_.bsp->root);
        while (!pending.empty()) {
            const WorldBspNode* const node = pending.back();
            pending.pop_back();
            // Leaves end a branch. Children are pushed without a null test, so every branch must
            // end in a leaf node and not in a null pointer.
            if (node->leafFlags != kLeafNone || !node->poly) continue;
            const float side = node->poly->PlaneDistance(local_);
            // With radius 5, a side of 7 means the whole sphere is in front and only the front
            // child is followed; a side of 3 means the sphere touches the plane, so the node's
            // polygon and both children count.
            if (side > radius_) {
                pending.push_back(node->front);
                continue;
            }
            if (side < -radius_) {
                pending.push_back(node->back);
                continue;
            }
            if (!Consider(*node)) return;
            // Back first, then front.
            pending.push_back(node->front);
            // The vector is a stack, so the child pushed last is visited first.
            pending.push_back(node->back);
        }
    }

private:
    // false when the callback asked to stop.
    bool Consider(const WorldBspNode& node) {
        const WorldPoly& poly = *node.poly;
        // Several nodes can refer to one polygon. One met before is skipped, and true keeps the
        // walk going.
        if (!visited_.insert(&poly).second) return true;
        const QVVector apart = poly.centre - local_;
        const float reach = radius_ + poly.radius;
        // Compared as squares to save the root: radii of 5 and 2 reach 7, so a squared distance
        // above 49 is too far, and spheres that just touch still pass.
        if (apart.Dot(apart) > reach * reach) return true;

        const QVMatrix34& toWorld = model_.objectToWorld;
        const QVVector centre = toWorld.Apply(poly.centre);
        current_.clear();
        for (std::uint32_t i = 0; i < poly.GetVertexCount(); ++i) current_.push_back(toWorld.Apply(poly.Vertex(i)));
        for (std::uint32_t p = 0; p < planeCount_; ++p) {
            const float distance = PlaneSide(planes_[p], centre);
            // The polygon's radius is used unscaled in world space, so objectToWorld must keep
            // lengths. For radius 2, a distance of -2 drops the polygon, 2 skips the plane, and
            // anything between is clipped.
            if (distance <= -poly.radius) return true;
            if (distance >= poly.radius) continue;
            ClipToFront(current_, planes_[p], spare_);
            current_.swap(spare_);
            if (current_.size() < 3) return true;
        }
        // Still needed after the loop, for a polygon that no plane clipped and that had fewer than
        // three corners from the start.
        if (current_.size() < 3) return true;
        // A direction is turned but not shifted, hence the 3x3 part alone. The normal and the
        // corner array are valid only during the callback, because the next polygon reuses the
        // buffer.
        const QVVector normal = toWorld.Apply3x3(*poly.normal);
        return callback_(static_cast<std::uint32_t>(current_.size()), current_.data(), &normal,
                         model_.bsp->GetPolyHandle(node), user_);
    }

    const CWorldModelObject& model_;
    // A copy, not a reference: the constructor is given a temporary that is gone before Run
    // starts.
    const QVVector local_;
    const float radius_;
    const std::uint32_t planeCount_;
    const QVClipPlane* const planes_;
    const WorldModelPolygonFn callback_;
    void* const user_;
    std::unordered_set<const WorldPoly*> visited_;
    std::vector<QVVector> current_;
    std::vector<QVVector> spare_;
};

}  // namespace

QVResult cl_FindWorldModelPolygons(const CWorldModelObject& model, const QVVector& point, float radius,
                                   std::uint32_t planeCount, const QVClipPlane* planes, WorldModelPolygonFn callback,
                                   void* user) {
    if (!callback || !model.bsp || (planeCount > 0 && !planes)) return QV_INVALIDPARAMS;
    PolygonWalk walk(model, model.worldToObject.Apply(point), radius, planeCount, planes, callback, user);
    walk.Run();
    return QV_OK;
}
