#include "world/move/world_model_push.h"

#include <algorithm>

#include "world/bsp/world_model_object.h"
#include "world/move/move_object.h"
#include "world/move/world_model_sweep.h"
#include "world/sweep/shape_sweep.h"

namespace {

constexpr float kNoMoveSqr = 0.0001f;
constexpr float kFacingMove = 0.001f;

// The cylinder of an object that the collision query moves, swept against
// the one object; `reached` is where it stops, backed off the contact.
bool SweepQueryObject(const CQVObject& mover, CQVObject& against, const QVVector& from, const QVVector& to,
                      QVVector& reached) {
    const SweepShape shape = SweepShape::Make(std::max(mover.dims.x, mover.dims.z), mover.dims.y);
    SweepResult sweep;
    SweepShapeAgainstObject(shape, against, from, to, sweep);
    if (!sweep.hit) {
        reached = to;
        return false;
    }
    reached = VectorLerp(from, to, BackOffSweepFraction(sweep.fraction, sweep.normal, from, to));
    return true;
}

std::uint8_t PushOutFor(const CQVObject& mover) { return (mover.flags & kFlagBackUp) ? 0 : 1; }

// A world model moving from start to target shoves the object out of its way.
bool ModelPushesObject(const QVVector& start, QVVector& target, MoveContext& context, CWorldModelObject& model,
                       CQVObject& object, std::uint8_t& hit) {
    const QVVector delta = target - start;
    const float lengthSqr = delta.MagSqr();
    if (lengthSqr < kNoMoveSqr) return false;
    const QVVector beyond = object.pos + delta + delta * (kPushOvershoot / std::sqrt(lengthSqr));
    // Backwards along the push: the last place on it where the object is
    // clear of the model.
    const bool query = UsesCollisionQuery(object, context.side);
    QVVector clear = object.pos;
    const bool contact = query ? SweepQueryObject(object, model, beyond, object.pos, clear)
                               : MoveAgainstWorldModel(clear, beyond, object, context, model, PushOutFor(model));
    hit = contact ? 1 : 0;
    if (!contact) return false;

    MoveCallbacks& callbacks = *context.callbacks;
    if (callbacks.CanPush(context, model, object)) {
        MoveContext child = MakeChildContext(context, object);
        DoMoveObject(child, clear, kMovePushed);
        QVVector ignored;
        const bool stillTouches =
            query ? SweepQueryObject(object, model, object.pos + delta, object.pos, ignored)
                  : ObjectsTouch(model, object, ShrinkBox(ObjectBox(object), kPushTouchMargin), ObjectBox(model),
                                 model.pos, model.pos, kPushTouchMargin);
        if (!stillTouches) return false;
        callbacks.OnPushBlocked(object, model);
    }
    // The model gives up what the object could not make room for (for
    // objects of the collision query as well: a lift stops at a pinned
    // character).
    target += object.pos - clear;
    return true;
}

// An object moving from start to target runs into the world model.
bool ObjectRunsIntoModel(const QVVector& start, QVVector& target, MoveContext& context, CQVObject& mover,
                         CWorldModelObject& model, std::uint8_t& hit) {
    QVVector reached = target;
    const bool contact = MoveAgainstWorldModel(reached, start, mover, context, model, PushOutFor(mover));
    hit = contact ? 1 : 0;
    if (!contact) return false;
    MoveCallbacks& callbacks = *context.callbacks;
    if (!callbacks.CanPush(context, mover, model)) {
        target = reached;
        return true;
    }
    const QVVector sentTo = model.pos + (target - reached);
    MoveContext child = MakeChildContext(context, model);
    DoMoveObject(child, sentTo, kMovePushed);
    // The model's polygons against the mover's box, not the model's own.
    if (!ObjectsTouch(mover, model, ObjectBox(model), ShrinkBox(ObjectBox(mover), kPushTouchMargin), mover.pos,
                      mover.pos, kPushTouchMargin)) {
        return false;
    }
    callbacks.OnPushBlocked(model, mover);
    target += model.pos - sentTo;
    return true;
}

}  // namespace

float BackOffSweepFraction(float fraction, const QVVector& normal, const QVVector& from, const QVVector& to) {
    const QVVector move = to - from;
    const float length = move.Mag();
    if (length == 0.0f) return fraction;
    const float facing = -(move * (1.0f / length)).Dot(normal);
    if (facing > kFacingMove) fraction -= std::min(fraction, kSweepBackOff / facing / length);
    return fraction;
}

bool WorldModelPush(const QVVector& start, QVVector& target, MoveContext& context, CQVObject& other,
                    std::uint8_t& hit) {
    hit = 0;
    CQVObject& mover = *context.object;
    if (IsBspWorldModel(mover)) {
        return ModelPushesObject(start, target, context, static_cast<CWorldModelObject&>(mover), other, hit);
    }
    if (!IsBspWorldModel(other)) return false;
    return ObjectRunsIntoModel(start, target, context, mover, static_cast<CWorldModelObject&>(other), hit);
}
