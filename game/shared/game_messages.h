// The sample game's own messages between its client and server modules,
// carried in shell messages. Every field is read back checked: what comes
// from the other side is untrusted.
#pragma once

#include <cstdint>

namespace game {

// Client to server: what the player holds this frame. Bits: id 8, forward 8,
// strafe 8 (signed, of 127; -128 is refused), yaw 16 (of a full turn),
// buttons 8.
inline constexpr std::uint32_t kCommandInput = 1;
inline constexpr std::uint32_t kInputCommandBits = 48;
inline constexpr std::int32_t kInputAxisLimit = 127;
inline constexpr std::uint32_t kButtonJump = 0x1;
inline constexpr std::uint32_t kButtonUse = 0x2;
inline constexpr std::uint32_t kKnownButtons = kButtonJump | kButtonUse;

// Server to client: id 8, then the player's count 8 (capped at 255).
inline constexpr std::uint32_t kServerMessageCount = 1;
inline constexpr std::uint32_t kCountMessageBits = 16;

}  // namespace game
