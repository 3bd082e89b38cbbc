/*
 * Carries one object's move through the world. Move picks a straight sweep, StepMove or SlideMove
 * from the object's flags, then settles what the object stands on, then reports touches along the
 * way it went. All of these rest on Sweep, which gives the nearest blocking hit as a fraction of
 * its segment, held back from the surface. They share the shape members set by SetShape, which
 * Move enlarges for the touch pass and restores afterwards. The new position goes to the caller's
 * reference, while the supporting object is set on the moving object directly.
 */
#include "world/move/collision_query.h"

#include <algorithm>
#include <cmath>

#include "qv_physics.h"
#include "world/blockers/blocker_data.h"
#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/move_buffers.h"
#include "world/move/move_flags.h"
#include "world/move/move_object.h"
#include "world/move/world_model_push.h"
#include "world/tree/world_tree.h"

namespace {

QV_HOLDER(IWorldBlockerData, g_blockerData, kWorldBlockerDataName, kWorldBlockerDataVersion);

// Without a physics interface the setting keeps its initial value.
constexpr float kStepHeightSettingUnset = -1.0f;

// The user pointer must be the vector that GatherObjects passes; the cast cannot check it.
void AddFound(CQVObject& object, void* user) { static_cast<std::vector<CQVObject*>*>(user)->push_back(&object); }

// Encloses the shape at both ends and all between, with corners a diagonal move does not sweep.
// From (0, 0, 0) to (10, 0, 5) with half extents of 2, it runs from (-2, -2, -2) to (12, 2, 7).
QVBox SegmentBox(const QVVector& from, const QVVector& to, const QVVector& halfExtents) {
    QVVector lo = from;
    QVVector hi = from;
    VectorMinInto(lo, to);
    VectorMaxInto(hi, to);
    return {lo - halfExtents, hi + halfExtents};
}

}  // namespace

bool IsFiniteVector(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

CollisionQuery::CollisionQuery(MoveContext& context, std::uint32_t moveFlags)
    : object_(*context.object),
      flags_(context.object->flags),
      flags2_(context.object->flags2),
      physics_(context.callbacks->GetPhysicsInterface()),
      worldTree_(context.worldTree),
      callbacks_(*context.callbacks),
      side_(context.callbacks->IsServer() ? kMoveSideServer : kMoveSideClient),
      leaveGround_((moveFlags & kMoveLeaveGround) != 0),
      teleport_((moveFlags & kMoveTeleport) != 0) {
    // The flags were copied, so these bits hold for this query alone and the object's own flags
    // are left as they are.
    if (moveFlags & kMoveQueryBackUp) flags_ |= kFlagBackUp;
    if (moveFlags & kMoveQueryNoCollision) flags_ |= kFlagNoCollision;
    SetShape(object_.dims);
}

void CollisionQuery::SetShape(const QVVector& dims) {
    // The larger horizontal extent is used for both directions, so the shape is square in plan.
    // Dims of (8, 20, 12) give half extents of (12, 20, 12) and a half radius of 6.
    const float r = std::max(dims.x, dims.z);
    halfExtents_ = {r, dims.y, r};
    shape_ = SweepShape::Make(r, dims.y);
    halfRadius_ = r / 2.0f;
    float setting = kStepHeightSettingUnset;
    // The step height is read on each call, so physics_ has to be set before the constructor body
    // calls SetShape.
    if (physics_) physics_->GetStepHeight(setting);
    stepHeight_ = setting + kStepHeightBias;
}

// Gives a coarse list from the tree, which callers still have to filter and sweep against. The
// list is emptied first, so without a tree there are simply no candidates.
void CollisionQuery::GatherObjects(const QVVector& from, const QVVector& to, std::vector<CQVObject*>& found) const {
    found.clear();
    if (!worldTree_) return;
    const QVBox box = SegmentBox(from, to, halfExtents_);
    worldTree_->FindObjectsInBox(box.min, box.max, AddFound, &found);
}

bool CollisionQuery::BlocksSweep(const CQVObject& other) const {
    if (&other == &object_ || !IsSolidFor(other.flags, side_)) return false;
    const bool solidModel = IsSolidWorldModel(other, side_);
    // The no-collision flag lifts solid world models only; other solid objects go on to the tests
    // below.
    if ((flags_ & kFlagNoCollision) && solidModel) return false;
    // A mover that is not solid passes through ordinary objects but is still stopped by solid
    // world models.
    if (!IsSolidFor(flags_, side_) && !solidModel) return false;
    // Both objects must carry the flag to ignore each other; one alone changes nothing.
    return !((flags2_ & kFlags2NeverCollidePair) && (other.flags2 & kFlags2NeverCollidePair));
}

bool CollisionQuery::TouchesOnly(const CQVObject& other, bool solid) const {
    if (&other == &object_) return false;
    // A touch needs one side that counts as solid and the other asking for notification, in either
    // direction. Two objects that both ask, with neither counted as solid, do not notify each
    // other.
    const bool pair = (CountsAsSolid(other.flags, side_) && (flags_ & kFlagTouchNotify)) ||
                      (CountsAsSolid(flags_, side_) && (other.flags & kFlagTouchNotify));
    if (!pair) return false;
    if (!solid || (flags_ & kFlagTouchNotify)) return true;
    return (other.flags & kFlagTouchNotify) != 0;
}

void CollisionQuery::SweepBlockers(const QVVector& from, const QVVector& to, SweepResult& result) const {
    if (!g_blockerData) return;
    float fraction = 1.0f;
    QVVector normal;
    if (!g_blockerData->SweepBox(from, to, halfExtents_, shape_, fraction, normal)) return;
    result.hit = 1;
    result.normal = normal;
    result.distance = normal.Dot(to);
    // The fraction is clamped before it is backed off, so the back-off starts from a point on the
    // segment.
    result.fraction = BackOffSweepFraction(std::clamp(fraction, 0.0f, 1.0f), normal, from, to);
}

void CollisionQuery::Sweep(const QVVector& from, const QVVector& to, SweepResult& result) {
    result.Clear();
    if (from == to) return;
    SweepBlockers(from, to, result);
    // Held by a blocker at the very start: no object could be nearer, so the tree search is
    // skipped.
    if (result.hit && result.fraction <= 0.0f) return;

    MoveListLease<CQVObject*> candidates;
    GatherObjects(from, to, *candidates);
    for (CQVObject* other : *candidates) {
        if (!BlocksSweep(*other)) continue;
        // Each object is swept only up to the nearest hit so far. Any hit found is therefore at
        // least as near and may replace the result without a comparison.
        const QVVector end = VectorLerp(from, to, result.fraction);
        SweepResult hit;
        SweepShapeAgainstObject(shape_, *other, from, end, hit);
        if (!hit.hit) continue;
        // Turns a fraction of the shortened segment into one of the whole: a hit at 0.4 of a
        // segment already cut to 0.5 lies at 0.2. The back-off below then works on the full
        // segment.
        const float fraction = result.fraction * hit.fraction;
        result = hit;
        result.fraction = BackOffSweepFraction(fraction, hit.normal, from, to);
        if (result.fraction <= 0.0f) break;
    }
}

// Sweeps, removes the part of the motion that goes into the surface and sweeps the rest, until
// nothing is hit, two planes leave no way on or the passes run out. Returns whether anything was
// hit; stepFlag reports whether a polygon that forbids stepping was among the hits.
bool CollisionQuery::SlideMove(const QVVector& from, const QVVector& to, QVVector& position, bool* stepFlag) {
    constexpr float kSamePlaneSqr = 0.000001f;
    constexpr float kClipSpare = 1.001f;
    constexpr float kParallelPlanes = 0.999f;
    constexpr float kSlideDoneSqr = 0.0001f;
    constexpr std::uint32_t kStuckRetries = 4;  // a quarter of the move each

    if (stepFlag) *stepFlag = false;
    QVVector a = from;
    QVVector b = to;
    const QVVector wanted = to - from;
    const float total = wanted.Mag();
    float remaining = total;
    float accumulated = 0.0f;
    std::uint32_t planes = 0;
    std::uint32_t stuckRetries = 0;
    bool hitAny = false;
    QVVector firstNormal;
    QVVector previousNormal;
    for (std::uint32_t pass = 0; pass < kSlidePasses;) {
        SweepResult hit;
        Sweep(a, b, hit);
        if (!hit.hit) {
            position = b;
            return hitAny;
        }
        hitAny = true;
        if (stepFlag && hit.node && hit.node->poly && (hit.node->poly->flags & kPolyFlagNoStep)) *stepFlag = true;
        const QVVector contact = VectorLerp(a, b, hit.fraction);
        QVVector motion = b - a;
        const QVVector& normal = hit.normal;

        // Being stuck means meeting the same plane again with no distance covered in any pass. The
        // retry does not advance pass, so its own counter is what bounds it.
        if (planes > 0 && (normal - previousNormal).MagSqr() <= kSamePlaneSqr && hit.fraction == 0.0f &&
            accumulated == 0.0f && stuckRetries < kStuckRetries) {
            // Stuck on the plane it left: move out along it a quarter at a time.
            if (remaining < total / 4.0f) {
                position = contact;
                return true;
            }
            // Retries draw on a budget equal to the wanted length. A move of 8 pushes out by 2 at
            // a time, taking the budget from 8 to 0 in four retries.
            remaining -= total / 4.0f;
            // Swept, as every other part of the move: a quarter of a long
            // move is far enough to carry the shape into whatever lies
            // behind it.
            const QVVector quarter = normal * (total / 4.0f);
            SweepResult escape;
            Sweep(a, a + quarter, escape);
            if (escape.hit && escape.fraction <= 0.0f) {
                position = contact;
                return true;
            }
            const QVVector out = quarter * escape.fraction;
            // Both ends shift by the same amount, so the motion still to be tried keeps its
            // direction and length.
            a += out;
            b += out;
            ++stuckRetries;
            continue;
        }
        previousNormal = normal;
        if (planes == 0) {
            firstNormal = normal;
            const float into = firstNormal.Dot(motion);
            // Clips only motion going into the plane, and by slightly more than needed: 10 units
            // inward are answered with 10.01 outward, so the next sweep draws away from the
            // surface and does not graze it.
            if (into < 0.0f) motion += firstNormal * std::fabs(kClipSpare * into);
        } else if (planes == 1) {
            // Planes that face the same or opposite ways have no usable line in common, so the
            // slide ends at the contact.
            if (std::fabs(firstNormal.Dot(normal)) >= kParallelPlanes) {
                position = contact;
                return true;
            }
            // With two planes, the one direction that enters neither is the line where they meet,
            // so the motion is projected onto it. A third plane closes that way too and ends the
            // slide.
            const QVVector crease = NormalizeVector(firstNormal.Cross(normal));
            motion = crease * crease.Dot(motion);
        } else {
            position = contact;
            return true;
        }
        // Just the untravelled share goes on: a hit at 0.25 leaves three quarters of the clipped
        // motion.
        motion *= 1.0f - hit.fraction;
        accumulated += hit.fraction;
        // Stops when what is left is negligible, when the passes are used up, or when the target
        // just swept for lies behind the start as seen along the wanted move.
        if (motion.MagSqr() < kSlideDoneSqr || pass == kSlidePasses - 1 || (b - from).Dot(wanted) < 0.0f) {
            position = contact;
            return true;
        }
        a = contact;
        b = contact + motion;
        ++planes;
        ++pass;
    }
    position = b;
    return hitAny;
}

namespace {

// The normal that decides walkability: the polygon's own when a polygon
// was hit, else the contact's.
const QVVector& GroundNormal(const SweepResult& hit) { return hit.node ? hit.polyNormal : hit.normal; }

}  // namespace

// Slides at floor level first. If that was obstructed, it tries again raised by the step height,
// drops back down and keeps whichever result gets farther along the motion.
void CollisionQuery::StepMove(const QVVector& from, const QVVector& to, QVVector& position) {
    constexpr float kGroundFollowDepth = 0.1f;  // of the half height
    constexpr float kMinPushOff = 0.00000012f;
    constexpr float kPushOffSpare = 0.1f;

    QVVector motion = to - from;
    if (object_.standingOn) {
        // Looks a tenth of the half height below the lower end of the move, so that ground falling
        // away slightly is still found.
        const QVVector below{from.x, std::min(from.y, to.y) - kGroundFollowDepth * shape_.halfHeight, from.z};
        SweepResult ground;
        Sweep(from, below, ground);
        const QVVector& n = ground.normal;
        // Walking into steep ground does not climb it: only its level part
        // of the move is kept.
        const float climb = motion.y - n.y * n.Dot(motion);  // along the plane
        // With the steep normal (-0.8, 0.6, 0) and the motion (10, 0, 0), the dot product is -8
        // and the climb 4.8. The level direction is then along z, so this head-on walk is cut to
        // nothing, while a sideways part would stay.
        if (ground.hit && n.Dot(motion) <= 0.0f && n.y > 0.0f && n.y < kWalkableNormalY && climb > 0.0f) {
            const QVVector level = NormalizeVector(n.Cross({0.0f, 1.0f, 0.0f}));
            motion = level * level.Dot(motion);
        }
    }

    bool noStep = false;
    QVVector slid;
    // An unobstructed slide needs no step, and a polygon marked against stepping forbids one; both
    // accept the slide as it is.
    if (!SlideMove(from, from + motion, slid, &noStep) || noStep) {
        position = slid;
        return;
    }

    const QVVector up{0.0f, stepHeight_, 0.0f};
    SweepResult rise;
    Sweep(from, from + up, rise);
    // A low ceiling cuts the rise short, and the second slide starts from the height actually
    // reached.
    const QVVector raised = VectorLerp(from, from + up, rise.fraction);
    QVVector across;
    const bool acrossHit = SlideMove(raised, raised + motion, across, nullptr);
    SweepResult fall;
    // The drop spans the full step height from wherever the raised slide ended, whatever the rise
    // came to.
    Sweep(across, across - up, fall);
    QVVector landed = VectorLerp(across, across - up, fall.fraction);

    // Landing on ground too steep to walk is not accepted as it stands. If the raised slide was
    // blocked as well, the step is given up for the plain slide; otherwise the landing is shifted
    // sideways first.
    if (fall.hit && GroundNormal(fall).y < kWalkableNormalY) {
        if (acrossHit) {
            position = slid;
            return;
        }
        const QVVector n = GroundNormal(fall);
        QVVector downhill{-n.x * n.y, 0.0f, -n.z * n.y};
        if (downhill.Mag() > kMinPushOff) {
            // The steeper the surface, the longer the shift, but at least half the radius. For a
            // normal y of 0.6 and a step height of 16 it is 0.64 * 16 * 2 + 0.1 = 20.58.
            const float length =
                std::max(halfRadius_, (1.0f - n.y * n.y) * stepHeight_ * 2.0f + kPushOffSpare);
            downhill = NormalizeVector(downhill) * length;
            SweepResult off;
            Sweep(landed, landed + downhill, off);
            if (off.hit && GroundNormal(off).y < kWalkableNormalY) {
                position = slid;
                return;
            }
            landed = VectorLerp(landed, landed + downhill, off.fraction);
        }
    }

    // Both gains are measured along the same motion, so they compare directly. A slide that went
    // backwards counts as 0, and the step has to beat the slide by kStepGainFactor to be taken.
    const float slideGain = std::max(0.0f, (slid - from).Dot(motion));
    const float stepGain = (landed - from).Dot(motion);
    position = stepGain > kStepGainFactor * slideGain ? landed : slid;
}

void CollisionQuery::StandOn(const SweepResult& hit) { object_.SetStandingOn(hit.object, hit.node); }

// Decides what the object stands on after a move. Depending on the ground found, it takes the new
// support, clears the old one or leaves it untouched; clearing happens only when the move was
// flagged to leave the ground.
void CollisionQuery::ProbeGround(const QVVector& position) {
    constexpr float kProbeDepth = 0.02f;  // of the half height
    constexpr float kMinLookSideways = 0.001f;
    constexpr float kLookSpare = 0.11f;  // of the radius
    constexpr float kFloorNotWall = 0.001f;

    const float depth = kProbeDepth * shape_.halfHeight;
    SweepResult probe;
    Sweep(position, position - QVVector{0.0f, depth, 0.0f}, probe);
    // A hit without an object gives nothing to stand on. SweepBlockers names none, so ground made
    // of blockers is handled like no ground.
    if (!probe.hit || !probe.object) {
        if (leaveGround_) object_.ClearStandingOn();
        return;
    }
    const QVVector ground = GroundNormal(probe);
    if (ground.y >= kWalkableNormalY) {
        StandOn(probe);
        return;
    }
    // Steep ground under the probe.
    const auto* touched = static_cast<const WorldBspNode*>(object_.touchedData);
    if (object_.standingOn && touched) {
        // The earlier support's normal is read from its BSP node, or taken as straight up when
        // there is none, which counts as walkable. It is stored in model space, so a transformed
        // world model has to turn it first.
        QVVector previous = (touched->poly && touched->poly->normal) ? *touched->poly->normal : QVVector{0, 1, 0};
        if (IsWorldModelKind(*object_.standingOn)) {
            const auto& support = static_cast<const CWorldModelObject&>(*object_.standingOn);
            if (support.GetBspFlagBit1()) previous = support.objectToWorld.Apply3x3(previous);
        }
        // Already on steep ground before, so moving on to another steep surface needs no further
        // look.
        if (previous.y < kWalkableNormalY) {
            StandOn(probe);
            return;
        }
        // It was on walkable ground: look sideways before giving that up.
        const QVVector downhill{-ground.x * ground.y, 0.0f, -ground.z * ground.y};
        // Without a clear horizontal direction there is nowhere to look, and the earlier support
        // stays.
        if (downhill.Mag() < kMinLookSideways) return;
        const float ny = probe.normal.y;
        const float length =
            std::max(halfRadius_, (1.0f - ny * ny) * (depth * probe.fraction + stepHeight_) * 2.0f +
                                      kLookSpare * shape_.radius);
        // The look starts a step height up, so low ledges do not obstruct it. A hit there confirms
        // the steep surface as the new support; no hit leaves the object on its earlier one.
        const QVVector from = position + QVVector{0.0f, stepHeight_, 0.0f};
        SweepResult sideways;
        Sweep(from, from + NormalizeVector(downhill) * length, sideways);
        if (sideways.hit) StandOn(probe);
        return;
    }
    // With no earlier support to weigh up, any surface that faces even slightly upwards will do;
    // walls and undersides will not.
    if (ground.y >= kFloorNotWall) {
        StandOn(probe);
    } else if (leaveGround_) {
        object_.ClearStandingOn();
    }
}

void CollisionQuery::TouchObjects(const QVVector& from, const QVVector& to) {
    MoveListLease<CQVObject*> candidates;
    GatherObjects(from, to, *candidates);
    for (CQVObject* other : *candidates) {
        const bool solid = IsSolidFor(other->flags, side_);
        if (!TouchesOnly(*other, solid)) continue;
        // Non-solid BSP world models take the other branch, where one box around the whole path is
        // tested. All other candidates are swept with the real shape.
        if (solid || !IsBspWorldModel(*other)) {
            SweepResult hit;
            SweepShapeAgainstObject(shape_, *other, from, to, hit);
            if (!hit.hit) continue;
            if (!solid) {
                NotifyTouch(callbacks_, object_, *other);
                continue;
            }
            // Names the polygon that was hit for the response. It keeps its default value when the
            // hit carries no node or the object is not a world model.
            PolyHandle handle;
            if (hit.node && IsWorldModelKind(*other)) {
                const auto& model = static_cast<const CWorldModelObject&>(*other);
                if (model.bsp) handle = model.bsp->GetPolyHandle(*hit.node);
            }
            CollisionResponse(callbacks_, object_, *other, {hit.normal, hit.distance}, handle.polyIndex,
                              handle.bspIndex);
        } else {
            const QVBox box = SegmentBox(from, to, halfExtents_);
            // A container is touched when the box reaches into its solid, other models when it
            // meets one of their collision polygons.
            if (IntersectBoxWithWorldModel(static_cast<const CWorldModelObject&>(*other), box,
                                           other->type == OBJTYPE_CONTAINER)) {
                NotifyTouch(callbacks_, object_, *other);
            }
        }
    }
}

void CollisionQuery::Move(const QVVector& target, QVVector& position) {
    QVVector start = object_.pos;
    if (!IsFiniteVector(target)) {
        // Never sweep towards a non-finite point: the move ends where it began.
        position = start;
    } else if (teleport_ || start == target) {
        position = target;
        // Moving the start along as well keeps the touch pass to the destination, so objects
        // between the two places are not touched. It also makes the height test below probe the
        // ground there.
        start = target;
    } else if (flags_ & kFlagBackUp) {
        SweepResult hit;
        // A single sweep with no slide: the object stops at the first thing in its way.
        Sweep(start, target, hit);
        position = VectorLerp(start, target, hit.fraction);
    } else if ((flags2_ & kFlags2StepUp) && (target.x != start.x || target.z != start.z)) {
        StepMove(start, target, position);
    } else {
        SlideMove(start, target, position, nullptr);
    }
    // A last guard on the result of the sweeps, so that no non-finite position reaches the ground
    // probe or the caller.
    if (!IsFiniteVector(position)) position = start;

    const bool heldUp = position.y > target.y;
    // The ground is probed unless the object moved down and got all the way. Ending above the
    // target means something held it up. A free fall skips the probe and drops the support if the
    // move may leave the ground.
    if (!IsFiniteVector(target) || target.y >= start.y || heldUp) {
        ProbeGround(position);
    } else if (leaveGround_) {
        object_.ClearStandingOn();
    }

    const QVVector grow{kTouchGrowth, kTouchGrowth, kTouchGrowth};
    // The moves above stop short of surfaces, so the touch pass uses a grown shape to reach what
    // they stopped at. The normal shape must be restored afterwards, or later sweeps with this
    // query would use the larger one.
    SetShape(object_.dims + grow);
    TouchObjects(start, position);
    SetShape(object_.dims);
}
