/*
 * Slides world models along a straight travel, one step a frame. Constructors enlist each mover in
 * g_movers, and TickMovers lets each one ask WantsEnd which way to go, advance along_ and hand the
 * engine a new position. OnFirstUpdate has to run before that, because positions are measured from
 * the rest_ it records. A door's answer is set through UseDoorsNear, while a lift works its own
 * out afresh each frame from what the players stand on.
 */
#include "game/server/movers.h"

#include <algorithm>
#include <cstdio>

#include "game/server/game_rules.h"
#include "game/server/roster.h"
#include "qv_object_create_info.h"
#include "qv_physics.h"
#include "qv_server.h"

namespace game {

namespace {

Roster<CMover, 16> g_movers;

// Above the player's, so the mover pushes the player rather than stopping.
constexpr std::uint8_t kMoverBlockingPriority = 100;

}  // namespace

CMover::CMover(const QVVector& travel, float speed) : travel_(travel), speed_(speed) { g_movers.Add(this); }

CMover::~CMover() { g_movers.Remove(this); }

std::uint32_t CMover::OnPreCreate(ObjectCreateInfo* info, float creationKind) {
    if (!info) return 0;
    // An object restored from a saved game keeps the position, rotation and name already in the
    // info.
    if (creationKind != kCreatedFromSavedGame) {
        info->pos = info->props.GetVector("Pos", info->pos);
        info->rotation = info->props.GetRotation("Rotation", info->rotation);
        std::snprintf(info->name, sizeof(info->name), "%s", info->props.GetText("Name"));
    }
    info->objectType = kTypeWorldModel;
    info->flags |= kFlagVisible | kFlagSolid;
    return 1;
}

void CMover::OnFirstUpdate() {
    IQVServer* const server = Server();
    if (!engineObject || server->GetObjectPos(engineObject, &rest_) != QV_OK) return;
    if (server->SetBlockingPriority) server->SetBlockingPriority(engineObject, kMoverBlockingPriority);
    server->SetNetFlags(engineObject, kNetMovesUnguaranteed);
    // Set last: if the position could not be read, the mover stays unplaced and Tick leaves it
    // alone.
    placed_ = true;
}

void CMover::Tick(float seconds) {
    if (!placed_ || seconds <= 0.0f) return;
    const float length = travel_.Mag();
    const bool toEnd = WantsEnd();
    const float goal = toEnd ? length : 0.0f;
    // Exact comparison works because the clamp below returns goal itself on arrival.
    if (along_ == goal) {
        state_ = toEnd ? MoverState::kAtEnd : MoverState::kAtRest;
        return;
    }
    state_ = toEnd ? MoverState::kGoing : MoverState::kReturning;
    const float step = speed_ * seconds;
    // The step is cut at the goal. A door at 124.8 with a frame of 0.05 s would add 6.4 and reach
    // 131.2, but stops at 128.
    along_ = toEnd ? std::min(goal, along_ + step) : std::max(goal, along_ - step);
    IQVPhysics* const physics = Server()->GetPhysics();
    if (!physics || length <= 0.0f) return;
    // Computed from rest_ rather than from the current position, so rounding does not build up
    // over many frames.
    physics->MoveObject(engineObject, rest_ + travel_ * (along_ / length), 0);
    if (along_ == goal) state_ = toEnd ? MoverState::kAtEnd : MoverState::kAtRest;
}

CDoor::CDoor() : CMover(QVVector(0.0f, kDoorTravel, 0.0f), kDoorSpeed) {}

void CDoor::Use(CQVObject* user) {
    IQVServer* const server = Server();
    QVVector at;
    QVVector door;
    if (!engineObject || server->GetObjectPos(user, &at) != QV_OK || server->GetObjectPos(engineObject, &door) != QV_OK) {
        return;
    }
    // Measured centre to centre from where the door is now, height included. Nothing clears
    // opened_, so a door once used stays open.
    if ((at - door).MagSqr() <= kUseReach * kUseReach) opened_ = true;
}

CLift::CLift() : CMover(QVVector(0.0f, kLiftTravel, 0.0f), kLiftSpeed) {}

bool CLift::WantsEnd() {
    IQVServer* const server = Server();
    IQVPhysics* const physics = server->GetPhysics();
    if (!physics || !server->GetNextClient || !engineObject) return false;
    for (CServerClient* client = server->GetNextClient(nullptr); client; client = server->GetNextClient(client)) {
        CQVObject* const rider = server->GetClientObject(client);
        CollisionInfo ground;
        if (rider && physics->GetStandingOn(rider, &ground) == QV_OK && ground.object == engineObject) return true;
    }
    return false;
}

void TickMovers(float seconds) {
    g_movers.ForEach([seconds](CMover& mover) { mover.Tick(seconds); });
}

void UseDoorsNear(CQVObject* user) {
    g_movers.ForEach([user](CMover& mover) { mover.Use(user); });
}

}  // namespace game
