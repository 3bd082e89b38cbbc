// What the sample game's server side shares between its files: the engine's
// interfaces it was handed, the object kinds and flag bits it asks for, and
// the figures of its rules.
#pragma once

#include <cstdint>

#include "game/shared/game_messages.h"
#include "qv_math_vector.h"

class IQVServer;

namespace game {

// The server interface handed to ObjectDLLSetup; null before.
IQVServer* Server();
void SetServer(IQVServer* server);

// SendToClient's flags.
inline constexpr std::uint32_t kGuaranteed = 1;

// Net flags: the movers' positions and rotations go unguaranteed; the engine
// follows the last one of a mover that came to rest with a guaranteed update,
// so a lost one cannot leave a client's copy off. Players travel guaranteed:
// the client does not predict its own, and a client is never sent its own
// object unguaranteed.
inline constexpr std::uint32_t kNetMovesUnguaranteed = 0x02 | 0x04;

// Object kinds of ObjectCreateInfo::objectType.
inline constexpr std::uint16_t kTypeObject = 0;
inline constexpr std::uint16_t kTypeModel = 1;
inline constexpr std::uint16_t kTypeWorldModel = 2;
inline constexpr std::uint16_t kTypeLight = 3;

// Object flags.
inline constexpr std::uint32_t kFlagVisible = 0x1;
inline constexpr std::uint32_t kFlagSolid = 0x20;
inline constexpr std::uint32_t kFlagTouchNotify = 0x10000;
inline constexpr std::uint32_t kFlagGravity = 0x20000;
// Carried objects sink 0.1 into a rising carrier each frame; pushed ones
// end on its top.
inline constexpr std::uint32_t kFlagNotCarried = 0x80000;
// flags2: the object moves by the collision query, which climbs steps.
inline constexpr std::uint16_t kFlags2CollisionQuery = 0x0001;
inline constexpr std::uint16_t kFlags2StepUp = 0x0200;
// flags2: clients get the object's box; without it a client moving its own
// copy (prediction) collides with the model's box instead.
inline constexpr std::uint16_t kFlags2DimsReplicated = 0x0010;
// The sample world's steps are 18 high.
inline constexpr float kStepHeight = 18.0f;

inline constexpr const char* kPlayerModel = "models\\sample.Model00p";
// Half the player's box; it stands with its centre this high above its feet.
inline const QVVector kPlayerHalfDims(16.0f, 24.0f, 16.0f);
// Walking: the engine's ground friction (5 per second) holds the speed at
// acceleration / 5.
inline constexpr float kWalkAcceleration = 1000.0f;
inline constexpr float kJumpSpeed = 300.0f;
// Let go and slower than this along the ground, the player stops.
inline constexpr float kStopSpeed = 4.0f;

// The door slides up by the doorway's height; the lift rises by as much.
inline constexpr float kDoorTravel = 128.0f;
inline constexpr float kDoorSpeed = 128.0f;
inline constexpr float kUseReach = 96.0f;
inline constexpr float kLiftTravel = 128.0f;
inline constexpr float kLiftSpeed = 64.0f;

}  // namespace game
