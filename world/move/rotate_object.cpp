#include "world/move/reshape_object.h"

#include "world/bsp/world_model_object.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/move_buffers.h"
#include "world/move/move_flags.h"
#include "world/move/move_object.h"
#include "world/move/world_model_push.h"
#include "world/tree/world_tree.h"

namespace {

constexpr std::size_t kMaxCarried = 32;
// Carried objects are set down this much lower, as moves carry them: the
// object is busy and cannot stop them, so they must not sink into it.
constexpr float kRotateCarryDrop = 0.1f;
// A carried object stands on the object again when their boxes are this close.
constexpr float kRotateRestandGap = -0.01f;
// Only an overlap deeper than this is pushed.
constexpr float kRotatePushOverlap = 0.01f;
constexpr float kRotatePushMinMove = 0.001f;

struct RotateCarried {
    CQVObject* object = nullptr;
    QVVector pos;
};


QVMatrix34 RelativeMatrix(const QVRigidTransform& before, const QVRigidTransform& after) {
    const QVRigidTransform relative = before.GetRelative(after);
    QVMatrix34 m;
    relative.rot.ConvertToMatrix(m);
    m.At(0, 3) = relative.pos.x;
    m.At(1, 3) = relative.pos.y;
    m.At(2, 3) = relative.pos.z;
    return m;
}

QVVector ApplyTransform(const QVRigidTransform& t, const QVVector& p) { return t.pos + t.rot.RotateVector(p); }

}  // namespace

void ObjectsInBoxCB(CQVObject& object, void* user) {
    RotateGather& gather = *static_cast<RotateGather*>(user);
    if (&object != gather.rotating) gather.found->push_back(&object);
}

void RotatePushOne(MoveContext& context, CQVObject& other, const QVRigidTransform& worldChange) {
    CQVObject& rotating = *context.object;
    if (IsBspWorldModel(other) || !IsWorldModelKind(rotating)) return;
    if (!BoxesTouch(ObjectBox(other), ObjectBox(rotating), kRotatePushOverlap)) return;
    if (!IntersectBoxWithWorldModel(static_cast<const CWorldModelObject&>(rotating), ObjectBox(other),
                                    rotating.type == OBJTYPE_CONTAINER)) {
        return;
    }
    if (!IsSolidFor(rotating.flags, context.side) || !IsSolidFor(other.flags, context.side)) {
        NotifyTouch(*context.callbacks, rotating, other);
        return;
    }
    QVVector target = ApplyTransform(worldChange, other.pos);
    if ((target - other.pos).Mag() < kRotatePushMinMove) return;
    // A blocked push leaves the rotating object where it is, with its new
    // rotation: the game hears OnPushBlocked and decides what follows.
    std::uint8_t hit = 0;
    WorldModelPush(other.pos, target, context, other, hit);
}

void DoRotateObject(MoveContext& context, const QVRotation& rotation) {
    MoveCallbacks& callbacks = *context.callbacks;
    CQVObject& object = *context.object;
    context.side = callbacks.IsServer() ? kMoveSideServer : kMoveSideClient;
    if (object.internalFlags & (kInternalBeingMoved | kInternalNeverMoved)) return;

    const QVRigidTransform before{object.pos, object.rotation};
    object.internalFlags |= kInternalBeingMoved;
    object.SetRotation(rotation);
    const auto done = [&] { object.internalFlags &= static_cast<std::uint16_t>(~kInternalBeingMoved); };
    if (object.flags & kFlagCollideAsBox) {
        callbacks.OnMoveEnd(context);
        done();
        return;
    }

    const QVRigidTransform after{object.pos, object.rotation};
    const QVMatrix34 relative = RelativeMatrix(before, after);
    context.rotation = &relative;
    // The world-space change: the object-to-world of before, the relative
    // rotation, then world-to-object; the same for pushed and carried
    // objects whatever the old transform was.
    const QVRigidTransform worldChange = after * before.GetInverse();
    {
        CollisionRecord record;
        const CollisionRecordSwap swap(callbacks, record);

        MoveListLease<RotateCarried> carried;
        {
            MoveListLease<CQVObject*> standing;
            for (ObjectListLink* link = object.standingOnList.next; link != &object.standingOnList;
                 link = link->next) {
                standing->push_back(link->object);
            }
            for (CQVObject* rider : *standing) {
                if ((rider->flags & kFlagNotCarried) || carried->size() >= kMaxCarried) {
                    rider->ClearStandingOn();
                } else {
                    carried->push_back({rider, rider->pos});
                }
            }
        }

        if (context.pushList) {
            for (std::uint32_t i = 0; i < context.pushCount; ++i) RotatePushOne(context, *context.pushList[i], worldChange);
        } else if (context.worldTree) {
            // A list of this call's own: a push can rotate attachments, and
            // their rotations gather lists of their own.
            MoveListLease<CQVObject*> found;
            RotateGather gather{&object, &*found};
            context.worldTree->FindObjectsInBox(object.boxMin, object.boxMax, ObjectsInBoxCB, &gather);
            for (CQVObject* other : *found) RotatePushOne(context, *other, worldChange);
        }

        for (const RotateCarried& entry : *carried) {
            MoveContext child = MakeChildContext(context, *entry.object);
            child.pushPriority = entry.object->movementByte;
            const QVVector to = ApplyTransform(worldChange, entry.pos) - QVVector{0.0f, kRotateCarryDrop, 0.0f};
            DoMoveObject(child, to, kMovePushed);
            if (BoxesTouch(ObjectBox(object), ObjectBox(*entry.object), kRotateRestandGap)) {
                entry.object->SetStandingOn(&object, nullptr);
            }
        }
        callbacks.OnMoveEnd(context);
        done();
    }
    context.rotation = nullptr;
    object.MovePhysicsToObject(callbacks.GetFrameMilliseconds());
}
