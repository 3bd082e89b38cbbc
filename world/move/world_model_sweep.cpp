/*
 * Walks a world model's BSP to find where a moving box, or a ray object, is stopped, and what the
 * contact does to its speed. MoveAgainstWorldModel fills a request, has the sweep run, then
 * applies standing, touches and velocity to the object. In between, the box is swept in passes:
 * each starts at the same point, clips the destination at polygons in its way and hands it to the
 * next, until a pass meets nothing. Contacts add up in the result; the object's own velocity
 * changes only at the end, so later contacts must count the change gathered so far.
 */
#include "world/move/world_model_sweep.h"

#include <algorithm>
#include <cmath>

#include "core/errors/error_report.h"
#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/move_flags.h"
#include "world/query/bsp_segment.h"
#include "world/query/pending_stack.h"

namespace {

constexpr float kSphereMargin = 0.01f;
constexpr float kFacesUp = 0.01f;
// Square of 0.01 units: a path clipped shorter than this ends the pass.
constexpr float kStoppedSqr = 0.0001f;
constexpr float kForceScale = 0.01f;

// Once this is false, node and node->poly are both non-null, which the tree walk relies on before
// it dereferences them.
bool IsLeaf(const WorldBspNode* node) { return !node || node->leafFlags != kLeafNone || !node->poly; }

QVVector Min(const QVVector& a, const QVVector& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
QVVector Max(const QVVector& a, const QVVector& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// One sweep of a box object against one world model.
class ModelSweep {
public:
    ModelSweep(const WorldModelSweepRequest& request, WorldModelSweepResult& result)
        : q_(request), r_(result), model_(*request.worldModel), ownSpace_(model_.GetBspFlagBit1()) {}

    void Run();

private:
    // With ownSpace_ set, the polygons lie in the model's space and planes are brought into the
    // world's; otherwise they are used as stored.
    QVPlane WorldPlane(const WorldPoly& poly) const {
        const QVPlane plane{*poly.normal, poly.distance};
        return ownSpace_ ? MatrixTransformPlane(model_.objectToWorld, plane) : plane;
    }
    QVVector ToModel(const QVVector& p) const { return ownSpace_ ? model_.worldToObject.Apply(p) : p; }
    QVVector ToWorld(const QVVector& p) const { return ownSpace_ ? model_.objectToWorld.Apply(p) : p; }

    // Each contact overwrites the one before, so after a sweep the record describes the last
    // polygon met.
    void RecordContact(const WorldBspNode& node, const QVPlane& plane) {
        if (!q_.record) return;
        q_.record->plane = plane;
        q_.record->other = const_cast<CWorldModelObject*>(&model_);
        q_.record->polyHandle = model_.bsp->GetPolyHandle(node);
    }
    void ApplyPlaneContact(const WorldBspNode& node, const QVPlane& plane);
    void ClipAgainstPlane(const WorldBspNode& node, const QVPlane& plane, const QVVector& start, QVVector& destination,
                          const BoxPlaneRecord& destinationRecord, bool distanceValid);
    void SweepRay();
    void WorldModelSweepPass(QVVector& destination, float radius, bool firstPass);

    const WorldModelSweepRequest& q_;
    WorldModelSweepResult& r_;
    const CWorldModelObject& model_;
    const bool ownSpace_;
};

// Cancels the speed into the plane, counting changes from earlier contacts, but leaves
// kContactResidualSpeed. At 10 units into the plane, change is 10 and velocityChange grows by
// 9.95; meeting the same plane again finds 0.05 left and adds nothing more. That keeps repeated
// passes from bouncing the object. An object moving along or away from the plane is recorded but
// not slowed.
void ModelSweep::ApplyPlaneContact(const WorldBspNode& node, const QVPlane& plane) {
    RecordContact(node, plane);
    CQVObject& object = *q_.object;
    const QVVector& n = plane.normal;
    const float into = (object.velocity + r_.velocityChange).Dot(n);
    if (into >= 0.0f) return;
    const QVVector change = n * -into;
    if (object.flags & kFlagTouchNotify) r_.force += change * (kForceScale * object.mass);
    object.internalFlags |= kInternalMovePending;
    r_.velocityChange += change - n * kContactResidualSpeed;
}

void ModelSweep::ClipAgainstPlane(const WorldBspNode& node, const QVPlane& plane, const QVVector& start,
                                  QVVector& destination, const BoxPlaneRecord& destinationRecord, bool distanceValid) {
    if (plane.normal.y > kFacesUp && !r_.standingNode) r_.standingNode = &node;
    ApplyPlaneContact(node, plane);
    ++r_.contactCount;
    // The record's distance belongs to the node's plane and the unclipped destination, so it may
    // be reused only when the caller vouches for it. Otherwise it is measured again for the plane
    // given.
    const float distance =
        distanceValid ? destinationRecord.distance : BoxPlaneNearestDistance(plane, destination, q_.dims);
    // A nearest distance of -2 moves the destination 2.1 along the normal. The motion along the
    // surface is kept, so the box slides.
    if (q_.pushOut) {
        destination += plane.normal * (kPushOutClearance - distance);
        return;
    }
    // Back up along the path until the box just touches the plane; a path
    // that does not approach the plane has nothing to back up along.
    // A start already within the plane's tolerance would give a factor
    // below 0 (thrown back against the motion): it stays on the path.
    const QVVector path = destination - start;
    // How much the distance to the plane changes over the path. With along -10 and a destination
    // distance of -4, the factor is 1 - 0.4 = 0.6: the box covers the 6 units it had to the plane.
    const float along = path.Dot(plane.normal);
    destination = along < 0.0f ? start + path * std::clamp(1.0f - distance / along, 0.0f, 1.0f) : start;
}

// A ray object has no box here: the segment between start and target stops at the polygon it hits,
// with one contact, no push-out and no standing node.
void ModelSweep::SweepRay() {
    QVVector point;
    QVPlane plane;
    const WorldBspNode* const node =
        SegmentHitsBspPlane(model_.bsp->root, ToModel(q_.start), ToModel(q_.target), point, plane);
    if (!node) {
        r_.position = q_.target;
        return;
    }
    ApplyPlaneContact(*node, WorldPlane(*node->poly));
    r_.position = ToWorld(point);
    r_.contactCount = 1;
}

// One walk down the tree, near side first. The swept sphere and box are measured once from the
// incoming destination, although contacts move it during the walk; a destination pushed aside may
// therefore reach polygons this pass skipped, which the next pass looks for with fresh bounds.
void ModelSweep::WorldModelSweepPass(QVVector& destination, float radius, bool firstPass) {
    const QVVector start = q_.start;
    const QVVector sweptCentre = ToModel((start + destination) * 0.5f);
    const float sweptRadius = (destination - start).Mag() * 0.5f + radius;
    const QVBox sweptBox{Min(start, destination) - q_.dims, Max(start, destination) + q_.dims};
    const BoxSphere sweptSphere{sweptCentre, sweptRadius};
    const QVMatrix34* const toWorld = ownSpace_ ? &model_.objectToWorld : nullptr;

    // Both records share this flag, because destinationRecord is copied from startRecord after the
    // pointer is set.
    std::uint8_t distanceValid = 0;
    BoxPlaneRecord startRecord;
    startRecord.sphere.radius = radius;
    startRecord.SetBox(start, q_.dims);
    startRecord.distanceValid = &distanceValid;
    BoxPlaneRecord destinationRecord = startRecord;
    destinationRecord.SetBox(destination, q_.dims);

    PendingStack<const WorldBspNode*> pending;
    const WorldBspNode* node = model_.bsp->root;
    while (true) {
        if (IsLeaf(node)) {
            if (!pending.Pop(node)) return;
            continue;
        }
        const WorldPoly& poly = *node->poly;
        // The sphere around the whole path prunes first: when it lies wholly on one side of the
        // plane, the other subtree can't be met.
        const float s = poly.PlaneDistance(sweptCentre);
        if (s > sweptRadius) {
            node = node->front;
            continue;
        }
        if (s < -sweptRadius) {
            node = node->back;
            continue;
        }
        const QVPlane plane = WorldPlane(poly);
        // Classes for axis-aligned planes describe the stored normal, which the model's transform
        // may turn, so a model in its own space takes the oblique test. Higher values take it too,
        // which keeps the table index in range.
        const std::uint8_t axisClass = ownSpace_ || node->axisClass > kAxisClassOblique ? kAxisClassOblique
                                                                                          : node->axisClass;
        const BoxPlaneClassifier classify = BoxPlaneClassifiers[axisClass];
        startRecord.plane = plane;
        destinationRecord.plane = plane;
        const int startSide = classify(startRecord);
        const int destinationSide = classify(destinationRecord);
        // Both ends clear on the same side means the straight path between them is clear as well.
        if (startSide == destinationSide && startSide != kBoxStraddles) {
            node = startSide == kBoxInFront ? node->front : node->back;
            continue;
        }
        if (startSide == kBoxStraddles && BoxTouchesPolygon(sweptSphere, poly, sweptBox, toWorld)) {
            // A box beside the polygon's edge straddles its plane without
            // touching it: only its path tells whether it runs into it.
            const BoxPolygonContact contact = SweepBoxAgainstPolygon(poly, toWorld, start, destination - start, q_.dims);
            // On the first pass, a box that starts inside a polygon is only recorded, with no
            // velocity change. Counting it forces another pass, so other contacts get a chance to
            // move the destination out first.
            if (contact.startsInside) {
                if (destinationSide == kBoxStraddles) {
                    if (!firstPass) {
                        // Still caught in a polygon after moving: give the move up.
                        ApplyPlaneContact(*node, plane);
                        ++r_.contactCount;
                        destination = start;
                        return;
                    }
                    RecordContact(*node, plane);
                    ++r_.contactCount;
                }
            } else if (contact.hit) {
                ClipAgainstPlane(*node, contact.plane, start, destination, destinationRecord, false);
                if ((destination - start).MagSqr() < kStoppedSqr) return;
                startRecord.SetBox(start, q_.dims);
                destinationRecord.SetBox(destination, q_.dims);
            }
        } else if (startSide == kBoxInFront && BoxTouchesPolygon(sweptSphere, poly, sweptBox, toWorld)) {
            // Only a box starting in front is stopped by the plane itself; one starting behind
            // passes through. After the clip the path stays on the front side, so the back subtree
            // is dropped.
            ClipAgainstPlane(*node, plane, start, destination, destinationRecord, distanceValid != 0);
            if ((destination - start).MagSqr() < kStoppedSqr) return;
            startRecord.SetBox(start, q_.dims);
            destinationRecord.SetBox(destination, q_.dims);
            node = node->front;
            continue;
        }
        // The side holding the start's centre is walked first, so polygons near the start clip the
        // path before farther ones are tested.
        const bool startInFront = plane.normal.Dot(start) - plane.dist > kBoxPlaneTolerance;
        const WorldBspNode* const other = startInFront ? node->back : node->front;
        if (!IsLeaf(other)) pending.Push(other);
        node = startInFront ? node->front : node->back;
    }
}

void ModelSweep::Run() {
    r_ = {};
    if (!model_.bsp || !model_.bsp->root) {
        r_.position = q_.target;
        return;
    }
    if (q_.object->flags & kFlagRay) {
        SweepRay();
        return;
    }
    const float radius = q_.dims.Mag() + kSphereMargin;
    QVVector destination = q_.target;
    bool settled = false;
    // A pass that adds no contact proves the destination. In a corner, pass one may clip at two
    // walls (count 2) and pass two find nothing (still 2), which settles it; any contact thus
    // costs at least one more pass.
    for (std::uint32_t pass = 0; pass < kWorldModelSweepPasses && !settled; ++pass) {
        const std::uint32_t before = r_.contactCount;
        WorldModelSweepPass(destination, radius, pass == 0);
        settled = r_.contactCount == before;
    }
    if (!settled) {
        if (sys_ShouldReport(kReportFailure)) {
            sys_DebugPrint("Error: physics recursed infinitely on a %s", q_.callbacks->GetClassName(*q_.object));
        }
        // Only the position falls back: contacts, force and velocity change gathered so far stay
        // in the result.
        destination = q_.start;
    }
    r_.position = destination;
}

}  // namespace

void WorldModelSweep(const WorldModelSweepRequest& request, WorldModelSweepResult& result) {
    ModelSweep(request, result).Run();
}

// The position goes in as the target and comes back as the place reached, even when neither side
// is solid. For an object without collision it is left as it was.
bool MoveAgainstWorldModel(QVVector& position, const QVVector& start, CQVObject& object, MoveContext& context,
                           const CWorldModelObject& model, std::uint8_t pushOut) {
    if (object.flags & kFlagNoCollision) return false;
    MoveCallbacks& callbacks = *context.callbacks;
    // Outside a move nothing holds a record: the touches below still need
    // to know what was met.
    CollisionRecord local;
    CollisionRecord* const current = CurrentCollisionRecord(callbacks);
    CollisionRecord* const record = current ? current : &local;
    WorldModelSweepRequest request;
    request.callbacks = &callbacks;
    request.record = record;
    request.worldModel = &model;
    request.start = start;
    request.target = position;
    request.dims = object.dims;
    request.object = &object;
    request.pushOut = pushOut;
    WorldModelSweepResult result;
    WorldModelSweep(request, result);
    position = result.position;

    auto& modelObject = const_cast<CWorldModelObject&>(model);
    // One solid partner is enough. Without one, touches are still reported, but standing and
    // velocity stay as they were.
    const bool physical = IsSolidWorldModel(model, context.side) || IsSolidFor(object.flags, context.side);
    if (physical && result.standingNode) object.SetStandingOn(&modelObject, result.standingNode);
    // Past this point the record was written by this sweep, since every counted contact records
    // itself; before it, `other` could be left from an earlier move.
    if (result.contactCount == 0) return false;
    // The limits are stored squared: a force of 4 gives 16 and stays below a limit of 25. Force
    // gathers only for a touch-notify object, so with any other object the model is told only if
    // its own limit is zero.
    const float forceSqr = result.force.MagSqr();
    const float force = std::sqrt(forceSqr);
    CQVObject* const other = record->other;
    if (forceSqr >= object.forceIgnoreLimitSqr && (object.flags & kFlagTouchNotify)) {
        callbacks.OnTouch(object, other, result.velocityChange, force);
    }
    if (other && forceSqr >= other->forceIgnoreLimitSqr && (other->flags & kFlagTouchNotify)) {
        callbacks.OnTouch(*other, &object, result.velocityChange, force);
    }
    // Applied after the touches, so the callbacks still find the velocity from before the impact.
    if (physical) object.velocity += result.velocityChange;
    return true;
}
