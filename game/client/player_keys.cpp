/*
 * Turns held keys into a facing and into a 48-bit command: an id, two signed axes, a 16-bit yaw
 * and a byte of buttons. Opposite keys held together cancel out, for turning as for moving.
 */
#include "game/client/player_keys.h"

#include <cmath>
#include <numbers>

#include "game/shared/game_messages.h"
#include "qv_message.h"

namespace {

constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;

std::uint32_t AxisBits(bool positive, bool negative) {
    // The casts keep a negative axis within its 8 bits; -1, for instance, would be sent as 0xFF.
    const std::int32_t value = (positive ? game::kInputAxisLimit : 0) - (negative ? game::kInputAxisLimit : 0);
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
}

}  // namespace

float TurnedYaw(float yaw, const PlayerKeys& keys, float frameSeconds) {
    // Frame times from outside the module are not trusted to be sane.
    if (!std::isfinite(frameSeconds) || frameSeconds < 0.0f) frameSeconds = 0.0f;
    const float turn = ((keys.turnRight ? 1.0f : 0.0f) - (keys.turnLeft ? 1.0f : 0.0f)) * kTurnRate * frameSeconds;
    float turned = std::fmod(yaw + turn, kFullTurn);
    // fmod keeps the sign of its input, so turning left past zero to -0.5 gives about 5.78 here.
    if (turned < 0.0f) turned += kFullTurn;
    return turned;
}

void WriteInputCommand(IQVMessageWriter& writer, const PlayerKeys& keys, float yaw) {
    // A quarter turn becomes 16384. A yaw just below a full turn can round up to 65536, which the
    // mask wraps to 0, the same facing.
    const auto yawBits = static_cast<std::uint32_t>(std::lround(yaw / kFullTurn * 65536.0f)) & 0xFFFF;
    writer.WriteBits(game::kCommandInput, 8);
    writer.WriteBits(AxisBits(keys.forward, keys.back), 8);
    writer.WriteBits(AxisBits(keys.right, keys.left), 8);
    writer.WriteBits(yawBits, 16);
    writer.WriteBits((keys.jump ? game::kButtonJump : 0) | (keys.use ? game::kButtonUse : 0), 8);
}
