// The player's input as its client sends it in a shell message, and the
// reader that takes it from outside: anything cut, oversized, unknown or
// out of range is dropped whole.
#pragma once

#include <cstdint>
#include <optional>

#include "game/shared/game_messages.h"

class IQVMessageReader;

namespace game {

struct PlayerInput {
    float forward = 0.0f;  // -1 back .. 1 ahead
    float strafe = 0.0f;   // -1 left .. 1 right
    float yaw = 0.0f;      // radians about +y, 0 facing +z
    std::uint32_t buttons = 0;
};

std::optional<PlayerInput> ReadPlayerInput(IQVMessageReader& message);

}  // namespace game
