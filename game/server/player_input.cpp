/*
 * Decodes one input command field by field in the order it was packed; a refusal yields nullopt,
 * so the caller keeps the player's previous input.
 */
#include "game/server/player_input.h"

#include <numbers>

#include "qv_message.h"

namespace game {

namespace {

// A signed byte of -127..127; -128 is not a value the client writes.
std::optional<float> Axis(std::uint32_t bits) {
    const auto value = static_cast<std::int32_t>(static_cast<std::int8_t>(bits));
    if (value < -kInputAxisLimit) return std::nullopt;
    return static_cast<float>(value) / kInputAxisLimit;
}

}  // namespace

std::optional<PlayerInput> ReadPlayerInput(IQVMessageReader& message) {
    // The exact length is required before anything is read, which rules out both short messages
    // and trailing bits.
    if (message.BitsLeft() != kInputCommandBits) return std::nullopt;
    if (message.ReadBits(8) != kCommandInput) return std::nullopt;
    const std::optional<float> forward = Axis(message.ReadBits(8));
    const std::optional<float> strafe = Axis(message.ReadBits(8));
    const std::uint32_t yaw = message.ReadBits(16);
    const std::uint32_t buttons = message.ReadBits(8);
    if (!forward || !strafe || (buttons & ~kKnownButtons) != 0) return std::nullopt;
    PlayerInput input;
    input.forward = *forward;
    input.strafe = *strafe;
    // The 16 bits divide a full turn into 65536 steps: 16384 becomes pi/2, and 65535 stays just
    // short of 2 pi.
    input.yaw = static_cast<float>(yaw) * (2.0f * std::numbers::pi_v<float> / 65536.0f);
    input.buttons = buttons;
    return input;
}

}  // namespace game
