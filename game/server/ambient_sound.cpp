/*
 * Reads a placed sound's properties before its object is created, then starts the loop at the
 * first update. OnPreCreate has to run first, because the file name, radii and volume it stores
 * are what OnFirstUpdate hands to the sound manager. Once a start has succeeded, further calls do
 * nothing.
 */
#include "game/server/ambient_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/server/game_rules.h"
#include "qv_object_create_info.h"
#include "qv_server.h"
#include "qv_sound_info.h"
#include "qv_sound_mgr.h"

namespace game {

namespace {

constexpr float kDefaultOuterRadius = 600.0f;
constexpr float kDefaultInnerRadius = 150.0f;

// A radius the world gives that is no number or not above 0 takes the default.
float Radius(float given, float fallback) { return std::isfinite(given) && given > 0.0f ? given : fallback; }

}  // namespace

std::uint32_t CAmbientSound::OnPreCreate(ObjectCreateInfo* info, float creationKind) {
    if (!info) return 0;
    // An object from a saved game keeps the position and name already in its creation info.
    if (creationKind != kCreatedFromSavedGame) {
        info->pos = info->props.GetVector("Pos", info->pos);
        std::snprintf(info->name, sizeof(info->name), "%s", info->props.GetText("Name"));
    }
    std::snprintf(fileName_, sizeof(fileName_), "%s", info->props.GetText("Filename", kAmbientSound));
    outerRadius_ = Radius(info->props.GetReal("OuterRadius", kDefaultOuterRadius), kDefaultOuterRadius);
    // The inner radius never exceeds the outer: with an outer radius of 100 and none given for the
    // inner, the default 150 is cut to 100.
    innerRadius_ = std::min(Radius(info->props.GetReal("InnerRadius", kDefaultInnerRadius), kDefaultInnerRadius),
                            outerRadius_);
    // Clamped before narrowing to a byte, where 300 would otherwise wrap to 44.
    volume_ = static_cast<std::uint8_t>(std::clamp<std::int32_t>(info->props.GetInt("Volume", 100), 0, 100));
    // A point in the world, neither drawn nor solid.
    info->objectType = kTypeObject;
    return 1;
}

void CAmbientSound::OnFirstUpdate() {
    IQVServer* const server = Server();
    IQVSoundMgr* const sounds = server ? server->GetSoundMgr() : nullptr;
    if (!sounds || !engineObject || playing_) return;
    PlaySoundInfo info;
    info.flags = PLAYSOUND_AMBIENT | PLAYSOUND_LOOP | PLAYSOUND_ATTACHED;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", fileName_);
    info.parentObject = engineObject;
    server->GetObjectPos(engineObject, &info.position);
    info.outerRadius = outerRadius_;
    info.innerRadius = innerRadius_;
    if (volume_ < 100) {
        info.flags |= PLAYSOUND_CTRL_VOL;
        info.volume = volume_;
    }
    // Without a handle of the game's, the sound ends with its object.
    playing_ = sounds->PlaySound(&info, nullptr) == QV_OK;
}

}  // namespace game
