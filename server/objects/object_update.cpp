/*
 * Runs one server frame over a snapshot of the active objects. Each object has its animations
 * advanced, then its update countdown, then its movement by velocity. Animations and updates can
 * call the game, which may remove the object, so it is fetched from the snapshot again after each.
 * MoveByVelocity works on copies of velocity and acceleration, lets AddCarries change the
 * acceleration, and hands the resulting offset to sm_MoveObject.
 */
#include "server/objects/object_update.h"

#include "core/base/record_array.h"
#include "core/console/tokenizer.h"
#include "core/timers/timer_node.h"
#include "objects/instances/model_instance.h"
#include "qv_game_object.h"
#include "qv_parsed_command.h"
#include "server/manager/server_mgr.h"
#include "server/objects/interlinks.h"
#include "server/objects/object_snapshot.h"
#include "server/objects/server_moves.h"
#include "world/move/move_flags.h"
#include "world/move/move_state.h"

namespace {

// Object flags: the game hears its model's animation keys.
constexpr std::uint32_t kFlagModelKeys = 0x400000;
// What DoUpdateMovement takes of the object flags, shifted down by 17.
constexpr std::uint32_t kMovementFlagShift = 17;
// After the shift, bit 0 is object flag 0x20000 and bits 8 to 14 are object flags 25 to 31; the
// bits between are dropped.
constexpr std::uint32_t kMovementFlagMask = 0x7F01;
// Both limits are squares, to be compared with MagSqr without taking a root: 0.01 * 0.01 = 0.0001.
constexpr float kMoveStepSqr = 0.0001f;
constexpr float kMarkMovedSqr = 0.001f;

CGameObject* GameObjectOf(const CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    return data ? data->gameObject : nullptr;
}


// The contact objects the object touches add to its acceleration; true when
// any did.
bool AddCarries(CQVObject& object, const CServerObjData& data, QVVector& acceleration) {
    // Gathered first: the game may change links while it is asked.
    CRecordArray<CQVObject*> carriers(4);
    for (const RingLink<ServerInterlink>* node = data.interlinks.next; node != &data.interlinks; node = node->next) {
        const ServerInterlink& link = *node->item;
        // Only links in which this object is the touching party count; contact links it owns
        // itself are for objects that touch it.
        if (link.type == kLinkContact && link.other == &object && (link.owner->flags & kFlagContact)) {
            carriers.Append(link.owner);
        }
    }
    bool carried = false;
    for (std::uint32_t i = 0; i < carriers.Count(); ++i) {
        if (CGameObject* const game = GameObjectOf(*carriers[i])) {
            game->OnCarry(&object, &acceleration);
            // Set once a game object was asked, even if it left the acceleration as it was.
            carried = true;
        }
    }
    return carried;
}

void MoveByVelocity(CServerMgr& server, CQVObject& object, float seconds) {
    const CServerObjData* const data = sm_GetServerData(object);
    if (!data) return;
    const QVVector before = object.pos;
    QVVector velocity = object.velocity;
    QVVector acceleration = object.acceleration;
    QVVector offset;
    const std::uint32_t movementFlags = (object.flags >> kMovementFlagShift) & kMovementFlagMask;
    // A linked object keeps its own velocity and acceleration, whether or not
    // anything carried it.
    const bool linked = !(object.flags & kFlagContact) && data->interlinks.IsLinked();
    const bool carried = linked && AddCarries(object, *data, acceleration);
    // Works on the copies, so a linked object's stored velocity is not changed by this call's
    // results.
    DoUpdateMovement(server.GetMoveState(), object, offset, velocity, acceleration, (movementFlags & 1) != 0, seconds);
    if (!linked) {
        object.velocity = velocity;
        object.acceleration = acceleration;
    }
    if (carried) object.internalFlags |= kServerMovesByVelocity;
    // Cleared after every step, linked or not, so an acceleration set on the object lasts for one
    // step.
    object.acceleration = QVVector();
    if (offset.MagSqr() > kMoveStepSqr) sm_MoveObject(object, object.pos + offset, kVelocityMove);
    // Measures the way really covered, since the move may end elsewhere than asked. A step of 0.02
    // has the square 0.0004: above 0.0001, so the object moves, but below 0.001, so it is not
    // marked here.
    if ((object.internalFlags & kServerInWorld) && (object.pos - before).MagSqr() > kMarkMovedSqr) {
        server.SetChangeFlags(object, kChangePosition);
    }
}

}  // namespace

void sm_DeliverModelKey(void* user, TrackerId tracker, const char* keyString) {
    auto* const object = static_cast<CModelInstance*>(user);
    if (!object || !(object->flags & kFlagModelKeys)) return;
    CCommandTokenizer tokenizer(keyString);
    while (tokenizer.Next()) {
        // An empty command sends no message.
        if (tokenizer.GetArgCount() < 1) continue;
        // Asked again each time: the game may remove the object meanwhile.
        CGameObject* const game = GameObjectOf(*object);
        if (!game) return;
        // The command lives only for this call, so the game must copy what it wants to keep.
        QVParsedCommand command;
        command.argCount = tokenizer.GetArgCount();
        command.args = tokenizer.GetArgv();
        game->OnMessage(kGameMessageAnimationKey, &command, static_cast<float>(tracker));
    }
}

void sm_UpdateObjects(CServerMgr& server) {
    CTimerNode* const gameTimer = server.GetGameTimer();
    if (!gameTimer) return;
    const float frameSeconds = gameTimer->GetFrameSeconds();
    const CObjectSnapshot snapshot(server.GetObjectList(), SnapshotScope::kActiveObjects);
    // Null for an object that is gone and for one that has left the world, so a single test covers
    // both.
    const auto inWorld = [&snapshot](std::uint32_t i) {
        CQVObject* const object = snapshot.Get(i);
        return object && (object->internalFlags & kServerInWorld) ? object : nullptr;
    };
    for (std::uint32_t i = 0; i < snapshot.Count(); ++i) {
        CQVObject* object = inWorld(i);
        // Deactivated meanwhile: it waits at the back of the list now.
        if (!object || (object->internalFlags & kServerDeactivated)) continue;
        // An object with its own timer can run its animations and countdown at another pace, or
        // stand still while that timer's frame is 0.
        const CTimerNode* const timer = object->timer ? object->timer : gameTimer;
        if (object->type == OBJTYPE_MODEL && timer->GetFrameMS() != 0) {
            static_cast<CModelInstance*>(object)->UpdateAnimations(timer->GetFrameMS(), sm_DeliverModelKey);
            // An animation key may have made the game remove the object.
            if (!(object = inWorld(i))) continue;
        }
        CServerObjData* const data = sm_GetServerData(*object);
        // At 0 or below the countdown is idle. With 0.05 left and frames of 0.02 it goes 0.03,
        // 0.01, -0.01: OnUpdate runs in the third frame, and not again until the countdown is set
        // above 0.
        if (data->nextUpdate > 0.0f) {
            data->nextUpdate -= timer->GetFrameSeconds();
            if (data->nextUpdate <= 0.0f && data->gameObject) {
                data->gameObject->OnUpdate();
                if (!(object = inWorld(i))) continue;
            }
        }
        if (object->internalFlags & kServerMovesByVelocity) MoveByVelocity(server, *object, frameSeconds);
    }
}
