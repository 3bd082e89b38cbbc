#include "world/move/move_object.h"

#include <cmath>

#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/query/segment_query.h"

namespace {

constexpr float kForceScale = 0.01f;

void RunPhysicsHook(MoveCallbacks& callbacks, CQVObject& object, std::uint32_t moveFlags) {
    if (moveFlags & kMoveNoPhysicsHook) return;
    if (moveFlags & kMoveTeleport) {
        object.SyncPhysicsToObject();
    } else {
        object.MovePhysicsToObject(callbacks.GetFrameMilliseconds());
    }
}

// Puts the side's record pointer back however the move ends.
class RecordSwap {
public:
    RecordSwap(MoveCallbacks& callbacks, CollisionRecord& mine) : slot_(callbacks.GetCollisionRecordSlot()) {
        if (!slot_) return;
        saved_ = *slot_;
        *slot_ = &mine;
    }
    ~RecordSwap() {
        if (slot_) *slot_ = saved_;
    }
    RecordSwap(const RecordSwap&) = delete;
    RecordSwap& operator=(const RecordSwap&) = delete;

private:
    CollisionRecord** slot_;
    CollisionRecord* saved_ = nullptr;
};

// Where a move that takes part in collision is resolved. The collision
// query and the object phase against other objects are not part of the
// move code yet: the object is placed at the target.
void ResolveMove(MoveContext& context, const QVVector& target, std::uint32_t moveFlags) {
    CQVObject& object = *context.object;
    if (NeedsCollision(object.flags, context.side) && !UsesCollisionQuery(object, context.side) &&
        (moveFlags & kMoveLeaveGround)) {
        object.ClearStandingOn();
    }
    object.SetPos(target);
}

void Touch(MoveCallbacks& callbacks, CQVObject& object, CQVObject& other, const QVVector& vector, float force) {
    if (object.flags & kFlagTouchNotify) callbacks.OnTouch(object, &other, vector, force);
}

}  // namespace

QVBox ObjectBox(const CQVObject& object) { return {object.boxMin, object.boxMax}; }

QVBox ShrinkBox(const QVBox& box, float margin) {
    const QVVector m{margin, margin, margin};
    return {box.min + m, box.max - m};
}

bool BoxesTouch(const QVBox& a, const QVBox& b, float t) {
    return b.min.x - a.max.x < -t && b.max.x - a.min.x > t && b.min.y - a.max.y < -t && b.max.y - a.min.y > t &&
           b.min.z - a.max.z < -t && b.max.z - a.min.z > t;
}

bool ObjectsTouch(CQVObject& a, CQVObject& b, const QVBox& boxOfB, const QVBox& boxOfA, const QVVector& p0,
                  const QVVector& p1, float tolerance) {
    if (!BoxesTouch(boxOfB, boxOfA, tolerance)) return false;
    if (IsBspWorldModel(a)) {
        return IntersectBoxWithWorldModel(static_cast<const CWorldModelObject&>(a), boxOfB,
                                          a.type == OBJTYPE_CONTAINER);
    }
    if (IsBspWorldModel(b)) {
        return IntersectBoxWithWorldModel(static_cast<const CWorldModelObject&>(b), boxOfA,
                                          b.type == OBJTYPE_CONTAINER);
    }
    if (p0 == p1) return true;
    const CQVObject* boxOwner = nullptr;
    if (a.flags & kFlagRay) {
        boxOwner = &b;
    } else if (b.flags & kFlagRay) {
        boxOwner = &a;
    } else {
        return true;
    }
    QVVector point;
    QVPlane plane;
    return SegmentHitsBox(p0, p1, boxOwner->boxMin, boxOwner->boxMax, false, point, plane);
}

void NotifyTouch(MoveCallbacks& callbacks, CQVObject& a, CQVObject& b) {
    if (CollisionRecord* const record = CurrentCollisionRecord(callbacks)) {
        record->plane = {};
        record->polyHandle = {};
    }
    Touch(callbacks, a, b, {}, 0.0f);
    Touch(callbacks, b, a, {}, 0.0f);
    if (a.flags & kFlagContact) callbacks.OnContact(b, a);
    if (b.flags & kFlagContact) callbacks.OnContact(a, b);
}

void CollisionResponse(MoveCallbacks& callbacks, CQVObject& a, CQVObject& b, const QVPlane& plane,
                       std::uint32_t polyIndex, std::uint32_t bspIndex) {
    const QVVector& n = plane.normal;
    const float intoA = a.velocity.Dot(n);
    const QVVector impulseA = n * -intoA;
    const float intoB = b.velocity.Dot(-n);
    const QVVector impulseB = n * intoB;
    if (CollisionRecord* const record = CurrentCollisionRecord(callbacks)) {
        record->plane = plane;
        record->polyHandle = {polyIndex, bspIndex};
    }
    const QVVector force = (impulseA - impulseB) * ((a.mass + b.mass) * kForceScale);
    const float forceSqr = force.MagSqr();
    const float forceLength = std::sqrt(forceSqr);
    if (forceSqr >= a.forceIgnoreLimitSqr) Touch(callbacks, a, b, impulseA, forceLength);
    if (forceSqr >= b.forceIgnoreLimitSqr) Touch(callbacks, b, a, impulseB, -forceLength);
    if (intoA < 0.0f && a.movementByte <= b.movementByte) {
        a.internalFlags |= kInternalMovePending;
        a.velocity += impulseA;
    }
    if (intoB < 0.0f && b.movementByte <= a.movementByte) {
        b.internalFlags |= kInternalMovePending;
        b.velocity += impulseB;
    }
}

void DoMoveObject(MoveContext& context, const QVVector& target, std::uint32_t moveFlags) {
    MoveCallbacks& callbacks = *context.callbacks;
    CQVObject& object = *context.object;
    context.side = callbacks.IsServer() ? kMoveSideServer : kMoveSideClient;
    if (object.internalFlags & (kInternalBeingMoved | kInternalNeverMoved)) return;
    callbacks.OnMoveBegin(object);

    if (!object.IsLinked() && !(object.flags & kFlagSolid) && (object.flags & kFlagNoCollision)) {
        if (moveFlags & kMoveReport) callbacks.OnObjectMoved(object, kMovedPosition);
        object.SetPos(target);
        RunPhysicsHook(callbacks, object, moveFlags);
        return;
    }

    callbacks.OnMoveTarget(context, target);
    CollisionRecord record;
    const RecordSwap swap(callbacks, record);
    object.internalFlags |= kInternalBeingMoved | kInternalMovePending;
    context.start = (moveFlags & kMoveTeleport) ? target : object.pos;
    ResolveMove(context, target, moveFlags);
    if (moveFlags & kMoveReport) {
        callbacks.OnObjectMoved(object, kMovedPosition);
        if (moveFlags & kMoveTeleport) callbacks.OnObjectMoved(object, kMovedTeleport);
    }
    callbacks.OnMoveEnd(context);
    object.internalFlags &= static_cast<std::uint16_t>(~kInternalBeingMoved);
    RunPhysicsHook(callbacks, object, moveFlags);
}
