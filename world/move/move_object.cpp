/*
 * Moves one object and settles what follows from it. DoMoveObject marks the object as being moved,
 * installs a collision record, resolves the move by one of three routes, then brings along what
 * stood on the object and restores its own support. Carried objects go through DoMoveObject again
 * with a child context, so moves nest. The touch test, touch notification and collision response
 * at namespace level work on a pair of objects and write into the record of the innermost running
 * move.
 */
#include "world/move/move_object.h"

#include <cmath>
#include <vector>

#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/collision_query.h"
#include "world/move/move_buffers.h"
#include "world/move/object_phase.h"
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


// Objects a mover carries at most.
constexpr std::size_t kMaxCarried = 32;
// Carried objects are placed this much lower so they settle onto the mover.
constexpr float kCarryDrop = 0.1f;
// A carried object stands on the mover again when their boxes are this close.
constexpr float kRestandGap = -0.01f;

struct CarriedObject {
    CQVObject* object = nullptr;
    QVVector offset;
};

// Remembers up to 32 of the objects standing on the mover; the others, and
// those never carried, leave its list.
void TakeStandingObjects(CQVObject& mover, std::vector<CarriedObject>& carried) {
    // Copied first because ClearStandingOn takes an object off the very list being walked.
    MoveListLease<CQVObject*> standing;
    for (ObjectListLink* link = mover.standingOnList.next; link != &mover.standingOnList; link = link->next) {
        standing->push_back(link->object);
    }
    for (CQVObject* object : *standing) {
        if ((object->flags & kFlagNotCarried) || carried.size() >= kMaxCarried) {
            object->ClearStandingOn();
        } else {
            // The offset has to be taken before the mover moves; CarryObjects adds it to the
            // position the mover ends at.
            carried.push_back({object, object->pos - mover.pos});
        }
    }
}

void ResolveMove(MoveContext& context, const QVVector& start, const QVVector& target, std::uint32_t moveFlags) {
    CQVObject& object = *context.object;
    if (!NeedsCollision(object.flags, context.side)) {
        object.SetPos(target);
    } else if (UsesCollisionQuery(object, context.side)) {
        CollisionQuery query(context, moveFlags);
        QVVector reached;
        query.Move(target, reached);
        object.SetPos(reached);
    } else {
        // Ground is given up before the object phase runs. The position is set first as well, so
        // that phase starts with the object already at the target.
        if (moveFlags & kMoveLeaveGround) object.ClearStandingOn();
        object.SetPos(target);
        RunObjectPhase(context, start, moveFlags);
    }
}

// Runs after the mover is resolved, so riders follow where it really stopped, not its target. With
// the mover ending at y 10 and an offset of 5, the rider aims for 14.9. Of the parent's flags only
// teleport is passed on; kMovePushed includes kMoveCarry, so riders bring their own riders.
void CarryObjects(MoveContext& context, const std::vector<CarriedObject>& carried, std::uint32_t moveFlags) {
    CQVObject& mover = *context.object;
    for (const CarriedObject& entry : carried) {
        CQVObject& rider = *entry.object;
        MoveContext child = MakeChildContext(context, rider);
        DoMoveObject(child, mover.pos + entry.offset - QVVector{0.0f, kCarryDrop, 0.0f},
                     (moveFlags & kMoveTeleport) | kMovePushed);
        if (BoxesTouch(ObjectBox(mover), ObjectBox(rider), kRestandGap)) rider.SetStandingOn(&mover, nullptr);
    }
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

// A positive t demands an overlap deeper than t on each axis; a negative one accepts a gap. With t
// = -0.01, boxes 0.005 apart touch; with t = 0, boxes that merely share a face do not.
bool BoxesTouch(const QVBox& a, const QVBox& b, float t) {
    return b.min.x - a.max.x < -t && b.max.x - a.min.x > t && b.min.y - a.max.y < -t && b.max.y - a.min.y > t &&
           b.min.z - a.max.z < -t && b.max.z - a.min.z > t;
}

// The boxes come in as B's, then A's, and may differ from the objects' current ones. Only one BSP
// is consulted: if both are BSP world models, A's is tested against B's box.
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
    // Without a segment there is no ray to test, so the box overlap decides.
    if (p0 == p1) return true;
    const CQVObject* boxOwner = nullptr;
    // If both objects are rays, the segment is tested against b's box.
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

// Clears the plane and polygon first, so callbacks do not read those of an earlier collision. For
// OnContact the flagged object is passed second.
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

// The normal points from b towards a. Each impulse cancels its object's speed along the normal:
// with normal (0,1,0) and a falling at (0,-10,0), intoA is -10 and impulseA (0,10,0). If b is at
// rest and both masses are 50, the force is 10 * 100 * 0.01 = 10.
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
    // Squared values are compared, so a limit of 0 lets even a zero force through.
    if (forceSqr >= a.forceIgnoreLimitSqr) Touch(callbacks, a, b, impulseA, forceLength);
    if (forceSqr >= b.forceIgnoreLimitSqr) Touch(callbacks, b, a, impulseB, -forceLength);
    // Only an object moving into the other loses speed, and only if its movementByte is not the
    // higher one; with equal bytes both can.
    if (intoA < 0.0f && a.movementByte <= b.movementByte) {
        a.internalFlags |= kInternalMovePending;
        a.velocity += impulseA;
    }
    if (intoB < 0.0f && b.movementByte <= a.movementByte) {
        b.internalFlags |= kInternalMovePending;
        b.velocity += impulseB;
    }
}

// Side, start and push list are left out: DoMoveObject sets the first two. The inherited
// pushPriority keeps the whole chain at the first mover's rank.
MoveContext MakeChildContext(const MoveContext& parent, CQVObject& object) {
    MoveContext child;
    child.worldTree = parent.worldTree;
    child.callbacks = parent.callbacks;
    child.object = &object;
    child.pushPriority = parent.pushPriority;
    return child;
}

void DoMoveObject(MoveContext& context, const QVVector& target, std::uint32_t moveFlags) {
    MoveCallbacks& callbacks = *context.callbacks;
    CQVObject& object = *context.object;
    context.side = callbacks.IsServer() ? kMoveSideServer : kMoveSideClient;
    // Stops recursion when a nested move comes back to an object still being moved.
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
    // The record lives on this stack frame. Nested moves install their own, so their hits do not
    // overwrite this one.
    const CollisionRecordSwap swap(callbacks, record);
    object.internalFlags |= kInternalBeingMoved | kInternalMovePending;
    const QVVector start = (moveFlags & kMoveTeleport) ? target : object.pos;
    context.start = start;

    // Remembered now because resolving the move may clear standingOn.
    CQVObject* const support =
        (object.standingOn && !object.touchedData && !(moveFlags & kMoveTeleport)) ? object.standingOn : nullptr;
    MoveListLease<CarriedObject> carried;
    if (moveFlags & kMoveCarry) {
        TakeStandingObjects(object, *carried);
    } else {
        object.DetachStandingObjects();
    }

    ResolveMove(context, start, target, moveFlags);
    CarryObjects(context, *carried, moveFlags);

    // Equal end points make ObjectsTouch skip its ray test.
    if (support && !IsWorldModelKind(*support) &&
        ObjectsTouch(*support, object, ObjectBox(object), ObjectBox(*support), object.pos, object.pos, kRestandGap)) {
        object.SetStandingOn(support, nullptr);
    }
    if (moveFlags & kMoveReport) {
        callbacks.OnObjectMoved(object, kMovedPosition);
        if (moveFlags & kMoveTeleport) callbacks.OnObjectMoved(object, kMovedTeleport);
    }
    callbacks.OnMoveEnd(context);
    // Cleared only after the callbacks above, so a move of this object requested from them returns
    // at once. kInternalMovePending stays set.
    object.internalFlags &= static_cast<std::uint16_t>(~kInternalBeingMoved);
    RunPhysicsHook(callbacks, object, moveFlags);
}
