// The sample game's special-effect messages (carried with an object or on
// their own) and the datagram a host answers a game query with, outside any
// connection. Both reach the client from anyone: every field is checked.
#pragma once

#include <cstdint>

namespace game {

// Effect: id 8, then a position as three 32-bit floats, finite and inside
// the world's reach.
inline constexpr std::uint32_t kEffectPickupTaken = 1;
inline constexpr std::uint32_t kEffectMessageBits = 8 + 3 * 32;
inline constexpr float kEffectReach = 65536.0f;

// Host info: id 8, players 8, most players 8 (1 to 64, never fewer than
// the players), world name length 8 (1 to 63), then the name, printable
// ASCII.
inline constexpr std::uint32_t kPacketHostInfo = 0x48;
inline constexpr std::uint32_t kHostInfoHeaderBits = 4 * 8;
inline constexpr std::uint32_t kMostPlayers = 64;
inline constexpr std::uint32_t kMaxHostWorldName = 63;

}  // namespace game
