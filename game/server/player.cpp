/*
 * Turns each client's latest input into movement and keeps the count of what its player has taken.
 * MakePlayer creates the object at the player start, SetInput stores what the client last sent,
 * and Drive applies it once a frame, so the same input goes on acting until a new message replaces
 * it. PlayerOf leads from a client back to its player through the engine's object, and the rest of
 * the game finds players that way. AddToCount reports each new total to the owning client alone.
 */
#include "game/server/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/server/game_rules.h"
#include "game/server/movers.h"
#include "game/server/world_objects.h"
#include "qv_object_create_info.h"
#include "qv_message.h"
#include "qv_physics.h"
#include "qv_server.h"

namespace game {

namespace {

ClassDef g_player = qv_MakeClassDef<CPlayer>("Player", nullptr, kClassFlagNotFromWorld | kClassFlagNeverSaved);

// A quaternion about +y, which takes half the angle: a yaw of 0 gives (0, 0, 0, 1), no turn.
QVRotation YawRotation(float yaw) { return {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)}; }

}  // namespace

ClassDef* PlayerClass() { return &g_player; }

std::uint32_t CPlayer::OnPreCreate(ObjectCreateInfo* info, float) {
    if (!info) return 0;
    info->objectType = kTypeModel;
    info->flags |= kFlagVisible | kFlagSolid | kFlagTouchNotify | kFlagGravity | kFlagNotCarried;
    info->flags2 |= kFlags2CollisionQuery | kFlags2StepUp | kFlags2DimsReplicated;
    std::snprintf(info->fileName, sizeof(info->fileName), "%s", kPlayerModel);
    return 1;
}

void CPlayer::Spawned() {
    IQVPhysics* const physics = Server()->GetPhysics();
    if (!physics) return;
    // The call names no object, so the height is set on the physics as a whole; each spawn sets
    // the same value again.
    physics->SetStepHeight(kStepHeight);
}

void CPlayer::Drive() {
    IQVServer* const server = Server();
    IQVPhysics* const physics = server->GetPhysics();
    if (!physics) return;
    // Set once the player is replicated: a box set before that never
    // reaches the clients, whose copies would keep the model's box.
    if (!boxSet_) {
        QVVector dims = kPlayerHalfDims;
        // Stays false when the call fails, so the next frame tries again.
        boxSet_ = physics->SetObjectDims(engineObject, &dims, 0) == QV_OK;
    }
    const QVRotation facing = YawRotation(input_.yaw);
    server->SetObjectRotation(engineObject, &facing);
    // At yaw 0 ahead is (0, 0, 1) and right is (1, 0, 0); at a quarter turn ahead is (1, 0, 0) and
    // right is (0, 0, -1).
    const QVVector ahead(std::sin(input_.yaw), 0.0f, std::cos(input_.yaw));
    const QVVector right(ahead.z, 0.0f, -ahead.x);
    QVVector wish = ahead * input_.forward + right * input_.strafe;
    // Diagonal walking is no faster than straight.
    if (wish.MagSqr() > 1.0f) wish = wish * (1.0f / wish.Mag());
    QVVector acceleration = wish * kWalkAcceleration;

    CollisionInfo ground;
    // Success alone is not enough: without a ground object the player counts as airborne, and can
    // neither jump nor be stopped.
    const bool standing = physics->GetStandingOn(engineObject, &ground) == QV_OK && ground.object;
    const bool jump = (input_.buttons & kButtonJump) != 0;
    QVVector velocity;
    if (standing && physics->GetVelocity(engineObject, &velocity) == QV_OK) {
        // Jumps only on the frame the button goes down. Just y is replaced, so the walking speed
        // carries into the jump.
        if (jump && !jumpHeld_) {
            velocity.y = kJumpSpeed;
            physics->SetVelocity(engineObject, velocity);
        } else if (wish.MagSqr() == 0.0f && velocity.x * velocity.x + velocity.z * velocity.z < kStopSpeed * kStopSpeed &&
                   (velocity.x != 0.0f || velocity.z != 0.0f)) {
            // Friction only ever slows; without this the player creeps on
            // for seconds and never comes to rest.
            velocity.x = 0.0f;
            velocity.z = 0.0f;
            physics->SetVelocity(engineObject, velocity);
        }
    }
    // Updated in the air too, so a button pressed before landing and still held does not jump on
    // touching down.
    jumpHeld_ = jump;
    physics->SetAcceleration(engineObject, acceleration);

    const bool use = (input_.buttons & kButtonUse) != 0;
    // Acts on the press alone; holding the button does not ask the doors again each frame.
    if (use && !useHeld_) UseDoorsNear(engineObject);
    useHeld_ = use;
}

void CPlayer::AddToCount(std::uint32_t amount) {
    count_ += amount;
    IQVServer* const server = Server();
    IQVCommon* const common = server->GetCommon();
    IQVMessageWriter* writer = nullptr;
    // The count has already gone up, so a failure here loses only the client's news of it.
    if (!common || common->CreateMessage(&writer) != QV_OK || !writer) return;
    writer->AddRef();
    writer->WriteBits(kServerMessageCount, 8);
    // The message has 8 bits for the total: a count of 300 is sent as 255, while count_ keeps 300.
    writer->WriteBits(std::min<std::uint32_t>(count_, 0xFF), 8);
    CServerClient* owner = nullptr;
    // The player holds no pointer to its client, so the owner is found by whose object this is.
    for (CServerClient* client = server->GetNextClient(nullptr); client; client = server->GetNextClient(client)) {
        if (server->GetClientObject(client) == engineObject) owner = client;
    }
    if (owner) {
        // Held while sent, so the engine's own references cannot free it early.
        IQVMessageReader* const reader = writer->Read();
        if (reader) {
            reader->AddRef();
            server->SendToClient(reader, owner, kGuaranteed);
            reader->Release();
        }
    }
    writer->Release();
}

CPlayer* MakePlayer(CServerClient*) {
    IQVServer* const server = Server();
    ClassData* const cls = server->GetClass ? server->GetClass("Player") : nullptr;
    if (!cls || !server->CreateObject) return nullptr;
    ObjectCreateInfo info;
    const PlayerStartPoint& start = PlayerStart();
    // The start point marks the feet and the object's position is its centre, so it is raised by
    // half the box's height, 24.
    info.pos = start.pos + QVVector(0.0f, kPlayerHalfDims.y, 0.0f);
    info.rotation = start.rotation;
    auto* const player = static_cast<CPlayer*>(server->CreateObject(cls, &info));
    info.FreeProps();
    if (!player || !player->engineObject) return nullptr;
    player->Spawned();
    return player;
}

CPlayer* PlayerOf(CServerClient* client) {
    IQVServer* const server = Server();
    if (!server->GetObjectClass || !server->HandleToGameObject) return nullptr;
    CQVObject* const object = server->GetClientObject(client);
    // The class is compared first because the cast below is unchecked; a client whose object is of
    // another class has no player.
    if (!object || server->GetObjectClass(object) != server->GetClass("Player")) return nullptr;
    return static_cast<CPlayer*>(server->HandleToGameObject(object));
}

}  // namespace game
