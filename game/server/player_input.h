// The player's input as its client sends it in a shell message, and the
// reader that takes it from outside: anything cut, oversized, unknown or
// out of range is dropped whole.
#pragma once

#include <cstdint>
#include <optional>

class IQVMessageReader;

namespace game {

// The one command the client sends: what the player holds this frame.
inline constexpr std::uint32_t kCommandInput = 1;
inline constexpr std::uint32_t kButtonJump = 0x1;
inline constexpr std::uint32_t kButtonUse = 0x2;
inline constexpr std::uint32_t kKnownButtons = kButtonJump | kButtonUse;

struct PlayerInput {
    float forward = 0.0f;  // -1 back .. 1 ahead
    float strafe = 0.0f;   // -1 left .. 1 right
    float yaw = 0.0f;      // radians about +y, 0 facing +z
    std::uint32_t buttons = 0;
};

// Bits of one input command: id 8, forward 8, strafe 8 (signed, of 127),
// yaw 16 (of a full turn), buttons 8.
inline constexpr std::uint32_t kInputCommandBits = 48;

std::optional<PlayerInput> ReadPlayerInput(IQVMessageReader& message);

}  // namespace game
