#include "world/move/object_phase.h"

#include <algorithm>
#include <cmath>

#include "core/errors/error_report.h"
#include "world/move/move_buffers.h"
#include "world/move/move_flags.h"
#include "world/move/move_object.h"
#include "world/move/world_model_push.h"
#include "world/tree/world_tree.h"

namespace {

constexpr float kPhaseDoneSqr = 0.0001f;
// The pushed object is still in the way while the boxes overlap by more.
constexpr float kPushBlockedOverlap = 0.1f;
constexpr float kNoFace = 3.4028235e38f;

// Main world model first, then solid world models, solid objects, the rest.
int CandidateClass(const CQVObject& object, std::uint8_t side) {
    if (object.internalFlags & kInternalMainWorldModel) return 0;
    if (IsSolidWorldModel(object, side)) return 1;
    if (IsSolidFor(object.flags, side)) return 2;
    return 3;
}

QVVector FaceNormal(int face) {
    QVVector n;
    const float sign = (face % 2 == 0) ? 1.0f : -1.0f;
    (&n.x)[face / 2] = sign;
    return n;
}

// The face of `from` that the other object is pushed off.
QVPlane FacePlane(int face, const QVBox& from) {
    const int axis = face / 2;
    const float distance = (face % 2 == 0) ? (&from.max.x)[axis] : -(&from.min.x)[axis];
    return {FaceNormal(face), distance};
}

// Pushed along y: the one above stands on the one below when the move
// goes that way.
void StandAfterPush(int face, CQVObject& mover, CQVObject& other, const QVVector& start, const QVVector& target) {
    if (face != 2 && face != 3) return;
    if (mover.pos.y <= other.pos.y && target.y > start.y) {
        other.SetStandingOn(&mover, nullptr);
    } else if (mover.pos.y > other.pos.y && target.y < start.y) {
        mover.SetStandingOn(&other, nullptr);
    }
}

void SetSweptBox(MoveContext& context, const QVVector& start, const QVVector& target) {
    QVVector lo = start;
    QVVector hi = start;
    VectorMinInto(lo, target);
    VectorMaxInto(hi, target);
    context.sweptMin = lo - context.object->dims;
    context.sweptMax = hi + context.object->dims;
}

bool HasBackUp(const CQVObject& object) { return (object.flags & kFlagBackUp) != 0; }

// The mover against a box object: the other is pushed out of the way when
// it may be, else (or when it could not get clear) the mover is put back.
bool BoxPush(MoveContext& context, CQVObject& other) {
    CQVObject& mover = *context.object;
    MoveCallbacks& callbacks = *context.callbacks;
    const QVVector start = context.start;
    QVVector& target = context.target;
    const QVVector motion = (HasBackUp(mover) || HasBackUp(other)) ? target - start : QVVector{};

    if (callbacks.CanPush(context, mover, other)) {
        const NearestFaceResult face = NearestFace(ObjectBox(mover), ObjectBox(other));
        const QVPlane plane = FacePlane(face.face, ObjectBox(mover));
        StandAfterPush(face.face, mover, other, start, target);
        QVVector sendTo = other.pos + face.push;
        if (HasBackUp(other)) {
            const float length = face.push.Mag();
            const float along = length > 0.0f ? (face.push * (1.0f / length)).Dot(motion) : 0.0f;
            // Carried along the mover's own direction far enough to clear.
            sendTo = (length == 0.0f || along == 0.0f) ? other.pos : other.pos + motion * (length / along);
        }
        MoveContext child = MakeChildContext(context, other);
        DoMoveObject(child, sendTo, kMovePushed);
        CollisionResponse(callbacks, other, mover, plane, kNoPolyIndex, kNoPolyIndex);
        if (!BoxesTouch(ObjectBox(mover), ObjectBox(other), kPushBlockedOverlap)) return false;
        callbacks.OnPushBlocked(other, mover);
    }

    const QVVector before = target;
    const NearestFaceResult face = NearestFace(ObjectBox(other), ObjectBox(mover));
    const QVPlane plane = FacePlane(face.face, ObjectBox(other));
    StandAfterPush(face.face, mover, other, start, target);
    if (!HasBackUp(mover)) {
        target += face.push;
    } else {
        const float length = face.push.Mag();
        if (length != 0.0f) {
            const float along = (face.push * (1.0f / length)).Dot(motion);
            // Backs up along its own movement until its way towards the
            // other is shorter by the overlap; never beyond the target (a
            // move along the push did not cause the overlap) nor behind the
            // start: both would be jumps no test has cleared.
            target = along == 0.0f ? start : start + motion * std::clamp(1.0f + length / along, 0.0f, 1.0f);
        }
    }
    CollisionResponse(callbacks, mover, other, plane, kNoPolyIndex, kNoPolyIndex);
    // Put back face to face, the mover is not moved again: that is no
    // resolution (else the walk would meet the same object at once and give
    // the whole move up).
    return target != before;
}

}  // namespace

NearestFaceResult NearestFace(const QVBox& a, const QVBox& b) {
    const float distances[6] = {a.max.x - b.min.x, a.min.x - b.max.x, a.max.y - b.min.y,
                                a.min.y - b.max.y, a.max.z - b.min.z, a.min.z - b.max.z};
    NearestFaceResult result;
    float best = kNoFace;
    for (int face = 0; face < 6; ++face) {
        if (std::fabs(distances[face]) < std::fabs(best)) {
            best = distances[face];
            result.face = face;
        }
    }
    result.push = {};
    (&result.push.x)[result.face / 2] = best;
    return result;
}

void FindObjectsCB(CQVObject& object, void* user) {
    PhaseGather& gather = *static_cast<PhaseGather*>(user);
    if (&object == gather.mover || !NeedsCollision(object.flags, gather.side)) return;
    if (gather.found->size() >= kMaxPhaseCandidates) {
        sys_DebugPrint("FindObjectsCB: Overflowed (more than %d intersecting objects)!",
                       static_cast<int>(kMaxPhaseCandidates));
        return;
    }
    gather.found->push_back(&object);
}

bool CollideWithObject(MoveContext& context, CQVObject& other, std::uint32_t moveFlags) {
    CQVObject& mover = *context.object;
    const std::uint8_t side = context.side;
    if (other.internalFlags & kInternalBeingMoved) return false;
    if ((mover.flags2 & kFlags2NeverCollidePair) && (other.flags2 & kFlags2NeverCollidePair)) return false;
    if (IsBspWorldModel(mover) && IsBspWorldModel(other)) return false;

    if (IsSolidWorldModel(other, side)) {
        if (mover.flags & kFlagNoCollision) return false;
    } else if (IsSolidWorldModel(mover, side)) {
        if (other.flags & kFlagNoCollision) return false;
    } else {
        const bool pair = (CountsAsSolid(other.flags, side) && (mover.flags & kFlagTouchNotify)) ||
                          (CountsAsSolid(mover.flags, side) && (other.flags & kFlagTouchNotify));
        if (!pair) return false;
    }

    const QVBox swept{context.sweptMin, context.sweptMax};
    if (!ObjectsTouch(mover, other, ObjectBox(other), swept, context.start, context.target, 0.0f)) return false;

    const bool bothSolid = IsSolidFor(mover.flags, side) && IsSolidFor(other.flags, side);
    if ((!bothSolid && !IsSolidWorldModel(other, side)) || (moveFlags & kMoveTeleport)) {
        NotifyTouch(*context.callbacks, other, mover);
        return false;
    }
    if (IsBspWorldModel(mover) || IsBspWorldModel(other)) {
        std::uint8_t hit = 0;
        QVVector target = context.target;
        if (!WorldModelPush(context.start, target, context, other, hit)) return false;
        context.target = target;
        mover.SetPos(target);
        return true;
    }
    if (!BoxPush(context, other)) return false;
    mover.SetPos(context.target);
    return true;
}

void RunObjectPhase(MoveContext& context, const QVVector& start, std::uint32_t moveFlags) {
    CQVObject& mover = *context.object;
    const QVVector target = mover.pos;
    context.start = start;
    context.target = target;
    context.delta = target - start;
    SetSweptBox(context, start, target);

    MoveListLease<CQVObject*> gathered;
    CQVObject** first = nullptr;
    std::size_t count = 0;
    if (context.pushList) {
        first = context.pushList;
        count = context.pushCount;
    } else if (context.worldTree) {
        PhaseGather gather{&mover, context.side, &*gathered};
        context.worldTree->FindObjectsInBox(context.sweptMin, context.sweptMax, FindObjectsCB, &gather);
        first = gathered->data();
        count = gathered->size();
    }
    const std::uint8_t side = context.side;
    std::sort(first, first + count, [side](const CQVObject* a, const CQVObject* b) {
        return CandidateClass(*a, side) < CandidateClass(*b, side);
    });

    std::uint32_t resolutions = 0;
    const CQVObject* lastResolved[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < count;) {
        CQVObject& other = *first[i];
        if (!CollideWithObject(context, other, moveFlags)) {
            ++i;
            continue;
        }
        if (resolutions >= kMaxPhaseResolutions || &other == lastResolved[0] || &other == lastResolved[1]) {
            // It keeps colliding: the move is abandoned.
            context.target = start;
            mover.SetPos(start);
            return;
        }
        context.target = mover.pos;
        lastResolved[resolutions % 2] = &other;
        ++resolutions;
        context.delta = context.target - start;
        if (context.delta.MagSqr() < kPhaseDoneSqr) return;
        // A push-out may leave the first sweep's box (a turned door shoves
        // the mover sideways): the walk again must see what lies on the way
        // to the new target, or a wall there is skipped.
        SetSweptBox(context, start, context.target);
        i = 0;
    }
}
