/*
 * Changes an object's box dimensions so that growth cannot push the box through what surrounds it.
 * Without collision the dims are simply set. Otherwise DoSetObjectDims takes the axes in the order
 * x, z, y: a smaller extent is set directly, a larger one goes to GrowAxis, which probes the free
 * span with moves of the object itself. If the result misses the wanted dims, the old dims and
 * position are restored.
 */
#include "world/move/reshape_object.h"

#include <algorithm>

#include "world/move/move_flags.h"
#include "world/move/move_object.h"

namespace {

constexpr float kSmallDimsChangeSqr = 0.0001f;
constexpr float kDimsReachedSqr = 0.001f;
// Probing moves back up along their way and skip the physics hook.
constexpr std::uint32_t kProbeMove = kMoveQueryBackUp | kMoveNoPhysicsHook;
constexpr std::uint32_t kProbeReturn = kProbeMove | kMoveQueryNoCollision | kMoveTeleport;
constexpr std::uint32_t kProbeCentre = kProbeMove | kMoveTeleport | kMoveCarry;
constexpr std::uint32_t kDimsRestore = kProbeCentre | kMoveReport;

QVVector WithAxis(QVVector v, int axis, float value) {
    (&v.x)[axis] = value;
    return v;
}
float Axis(const QVVector& v, int axis) { return (&v.x)[axis]; }

// Shrinking needs no probe, since the smaller box lies inside the old one.
void SetAxisOrGrow(MoveContext& context, const QVVector& wanted, int axis) {
    CQVObject& object = *context.object;
    if (Axis(object.dims, axis) >= Axis(wanted, axis)) {
        object.SetDims(WithAxis(object.dims, axis, Axis(wanted, axis)));
    } else {
        GrowAxis(context, Axis(wanted, axis), axis);
    }
}

}  // namespace

void GrowAxis(MoveContext& context, float halfExtent, int axis) {
    CQVObject& object = *context.object;
    MoveContext probe = MakeChildContext(context, object);
    probe.pushPriority = object.movementByte;
    const QVVector at = object.pos;
    const float have = Axis(object.dims, axis);
    const float growth = halfExtent - have;
    const float centre = Axis(at, axis);

    // With half extent 10 growing to 15 at centre 0, the probes aim for -5 and then 5. If the
    // first stops at -2, the second aims for 8, so the free side makes up for the blocked one.
    DoMoveObject(probe, WithAxis(at, axis, centre - growth), kProbeMove);
    const float low = Axis(object.pos, axis);
    DoMoveObject(probe, WithAxis(at, axis, low + 2.0f * growth), kProbeMove);
    float high = Axis(object.pos, axis);
    if (high < centre) {
        // The plus move fell short of the start: try again from there.
        DoMoveObject(probe, WithAxis(at, axis, centre), kProbeReturn);
        DoMoveObject(probe, WithAxis(at, axis, low + 2.0f * growth), kProbeMove);
        // Never below low, so the half extent cannot end up smaller than it was.
        high = std::max(Axis(object.pos, axis), low);
    }
    DoMoveObject(probe, WithAxis(at, axis, (high + low) / 2.0f), kProbeCentre);
    // Stops at -5 and 1 with half extent 10 give centre -2 and half extent 13.
    object.SetDims(WithAxis(object.dims, axis, (high - low) / 2.0f + have));
}

bool DoSetObjectDims(MoveContext& context, QVVector& dims, bool collide, bool skipSmallChanges) {
    MoveCallbacks& callbacks = *context.callbacks;
    CQVObject& object = *context.object;
    context.side = callbacks.IsServer() ? kMoveSideServer : kMoveSideClient;
    // A change shorter than 0.01 counts as done, and the object keeps its old dims.
    if (skipSmallChanges && (dims - object.dims).MagSqr() < kSmallDimsChangeSqr) return true;
    if (!collide || !NeedsCollision(object.flags, context.side)) {
        object.SetDims(dims);
        return true;
    }

    CQVObject* const support = object.standingOn;
    const void* const touched = object.touchedData;
    const QVVector wanted = dims;
    const QVVector startPos = object.pos;
    const QVVector startDims = object.dims;
    const std::uint16_t queryBit = object.flags2 & kFlags2CollisionQuery;

    // x and z grow through the object phase, y through the query.
    object.SetFlags2(static_cast<std::uint16_t>(object.flags2 & ~kFlags2CollisionQuery));
    SetAxisOrGrow(context, wanted, 0);
    SetAxisOrGrow(context, wanted, 2);
    object.SetFlags2(static_cast<std::uint16_t>(object.flags2 | queryBit));
    SetAxisOrGrow(context, wanted, 1);

    dims = object.dims;
    const bool reached = (wanted - dims).MagSqr() < kDimsReachedSqr;
    if (reached) {
        object.MovePhysicsToObject(callbacks.GetFrameMilliseconds());
    } else {
        // Old dims go first, so the move back is made with the old box.
        object.SetDims(startDims);
        DoMoveObject(context, startPos, kDimsRestore);
    }
    // The probing moves can change what the object stands on.
    if (support) object.SetStandingOn(support, touched);
    return reached;
}
