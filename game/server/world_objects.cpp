/*
 * Defines classes the engine makes world objects from and lists them, with the player's, for the
 * module. OnPreCreate completes an object's creation info from its properties, and a player start
 * also copies its place into a shared record. That record outlives the object: PlayerStart() keeps
 * answering from it until a later start overwrites it or ForgetPlayerStart() clears it.
 */
#include "game/server/world_objects.h"

#include "game/server/ambient_sound.h"
#include "game/server/game_rules.h"
#include "game/server/movers.h"
#include "game/server/pickup.h"
#include "game/server/player.h"
#include "game/server/world_inventory.h"
#include "qv_game_object.h"
#include "qv_object_create_info.h"

namespace game {

namespace {

PlayerStartPoint g_playerStart;

void PlaceFromProperties(ObjectCreateInfo& info) {
    info.pos = info.props.GetVector("Pos", info.pos);
    info.rotation = info.props.GetRotation("Rotation", info.rotation);
}

// The whole world's model: the engine makes it from this class.
class CMainWorld final : public CGameObject {};

class CPlayerStart final : public CGameObject {
public:
    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override {
        if (!info) return 0;
        // An object from a saved game keeps the position and rotation already in info; reading the
        // properties here would overwrite them.
        if (creationKind != kCreatedFromSavedGame) PlaceFromProperties(*info);
        // With several starts in a world, the one created last wins.
        g_playerStart.pos = info->pos;
        g_playerStart.rotation = info->rotation;
        g_playerStart.found = true;
        return 1;
    }

private:
    Present present_{WorldPart::kPlayerStart};
};

class CLight final : public CGameObject {
public:
    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override {
        if (!info) return 0;
        if (creationKind != kCreatedFromSavedGame) PlaceFromProperties(*info);
        info->objectType = kTypeLight;
        info->flags |= kFlagVisible;
        return 1;
    }

private:
    Present present_{WorldPart::kLight};
};

ClassDef g_mainWorld = qv_MakeClassDef<CMainWorld>("MainWorld");
ClassDef g_playerStartClass = qv_MakeClassDef<CPlayerStart>("PlayerStart");
ClassDef g_light = qv_MakeClassDef<CLight>("Light");
ClassDef g_door = qv_MakeClassDef<CDoor>("Door");
ClassDef g_lift = qv_MakeClassDef<CLift>("Lift");
ClassDef g_pickup = qv_MakeClassDef<CPickup>("Pickup");
ClassDef g_ambientSound = qv_MakeClassDef<CAmbientSound>("AmbientSound");

// Must stay below the definitions it points to. PlayerClass() runs while this file's globals are
// being initialised.
ClassDef* g_classes[] = {&g_mainWorld, &g_playerStartClass, &g_light, &g_door, &g_lift, &g_pickup, &g_ambientSound, PlayerClass()};

}  // namespace

ClassDef** GameClasses(std::uint32_t* count) {
    *count = static_cast<std::uint32_t>(sizeof(g_classes) / sizeof(g_classes[0]));
    return g_classes;
}

const PlayerStartPoint& PlayerStart() { return g_playerStart; }
void ForgetPlayerStart() { g_playerStart = PlayerStartPoint{}; }

}  // namespace game
