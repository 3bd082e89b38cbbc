/*
 * Finds which player touches a pickup, by comparing boxes each frame rather than waiting for a
 * touch message from the engine. TickPickups gives each pickup in g_pickups its turn; the first
 * player found overlapping gets the count, the sound plays and the engine object is removed. The
 * taken_ flag makes that happen once. The chime's pitch draws on the game's seeded generator, so
 * each pickup taken also advances that sequence.
 */
#include "game/server/pickup.h"

#include <cmath>
#include <cstdio>

#include "game/server/game_random.h"
#include "game/server/game_rules.h"
#include "game/server/player.h"
#include "game/server/roster.h"
#include "qv_object_create_info.h"
#include "qv_physics.h"
#include "qv_server.h"
#include "qv_sound_info.h"
#include "qv_sound_mgr.h"

namespace game {

namespace {

Roster<CPickup, 16> g_pickups;

constexpr float kSoundRadius = 400.0f;
// The chime is a little higher or lower each time, as the seed has it.
constexpr float kChimePitchSpread = 0.05f;
const QVVector kPickupHalfDims(16.0f, 16.0f, 16.0f);

// Boxes are axis-aligned and given as half sizes, so they meet when the centres are no further
// apart on each axis than the two halves together. A player of half height 24 and a pickup of 16
// meet up to 40 apart in y; touching exactly counts. If a position or size can't be read, they
// don't meet.
bool BoxesMeet(IQVServer& server, IQVPhysics& physics, CQVObject* a, CQVObject* b) {
    QVVector posA, posB, dimsA, dimsB;
    if (server.GetObjectPos(a, &posA) != QV_OK || server.GetObjectPos(b, &posB) != QV_OK ||
        physics.GetObjectDims(a, &dimsA) != QV_OK || physics.GetObjectDims(b, &dimsB) != QV_OK) {
        return false;
    }
    return std::fabs(posA.x - posB.x) <= dimsA.x + dimsB.x && std::fabs(posA.y - posB.y) <= dimsA.y + dimsB.y &&
           std::fabs(posA.z - posB.z) <= dimsA.z + dimsB.z;
}

void PlayPickupSound(IQVServer& server, const QVVector& at) {
    IQVSoundMgr* const sounds = server.GetSoundMgr();
    if (!sounds) return;
    PlaySoundInfo info;
    info.flags = PLAYSOUND_3D | PLAYSOUND_CTRL_PITCH;
    info.pitch = GameRandom(1.0f - kChimePitchSpread, 1.0f + kChimePitchSpread);
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", kPickupSound);
    info.position = at;
    info.outerRadius = kSoundRadius;
    // A quarter of the outer radius: 100 of the 400 units.
    info.innerRadius = kSoundRadius * 0.25f;
    HQVSoundHandle handle{};
    sounds->PlaySound(&info, &handle);
}

}  // namespace

CPickup::CPickup() { g_pickups.Add(this); }

CPickup::~CPickup() { g_pickups.Remove(this); }

std::uint32_t CPickup::OnPreCreate(ObjectCreateInfo* info, float creationKind) {
    if (!info) return 0;
    if (creationKind != kCreatedFromSavedGame) {
        info->pos = info->props.GetVector("Pos", info->pos);
        info->rotation = info->props.GetRotation("Rotation", info->rotation);
        // A pickup placed without a Filename property gets the player's model.
        std::snprintf(info->fileName, sizeof(info->fileName), "%s", info->props.GetText("Filename", kPlayerModel));
    }
    info->objectType = kTypeModel;
    info->flags |= kFlagVisible;
    return 1;
}

void CPickup::OnFirstUpdate() {
    IQVPhysics* const physics = Server()->GetPhysics();
    QVVector dims = kPickupHalfDims;
    if (physics && engineObject) physics->SetObjectDims(engineObject, &dims, 0);
}

void CPickup::Tick() {
    IQVServer* const server = Server();
    IQVPhysics* const physics = server->GetPhysics();
    if (taken_ || !engineObject || !physics || !server->GetNextClient) return;
    // When two players overlap it in the same frame, the one earlier in the server's client order
    // gets it.
    for (CServerClient* client = server->GetNextClient(nullptr); client; client = server->GetNextClient(client)) {
        CPlayer* const player = PlayerOf(client);
        if (!player || !BoxesMeet(*server, *physics, player->engineObject, engineObject)) continue;
        // Set before the removal, because the object lives on until the frame ends and must not be
        // taken again meanwhile.
        taken_ = true;
        player->AddToCount(1);
        QVVector at;
        // Read before the removal, while the object still has a position to play the sound at.
        server->GetObjectPos(engineObject, &at);
        PlayPickupSound(*server, at);
        // The engine removes it at the end of the frame; this object goes then.
        server->RemoveObject(engineObject);
        return;
    }
}

void TickPickups() {
    g_pickups.ForEach([](CPickup& pickup) { pickup.Tick(); });
}

}  // namespace game
