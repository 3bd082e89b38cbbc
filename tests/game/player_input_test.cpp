// The input command as the client module writes it from the keys and the
// server module reads it back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/memory/owned.h"
#include "game/client/player_keys.h"
#include "game/server/player_input.h"
#include "net/messages/message_factory.h"
#include "qv_message.h"

namespace {

// Follows a player's input from held keys to the server's view of it. RoundTrip writes keys and a
// yaw with the client's function and parses that same message with the server's, so both sides
// must agree on its layout. The first test compares what comes out; the second sends no message
// and checks how TurnedYaw advances the facing. Angles are in radians.
constexpr float kPi = std::numbers::pi_v<float>;

// An empty result is handed on, so the caller has to check it before reading fields.
std::optional<game::PlayerInput> RoundTrip(const PlayerKeys& keys, float yaw) {
    const QVRef<IQVMessageWriter> writer = QVRef<IQVMessageWriter>::Share(CreateServerMessageWriter());
    WriteInputCommand(*writer, keys, yaw);
    const QVRef<IQVMessageReader> reader = QVRef<IQVMessageReader>::Share(writer->Read());
    return game::ReadPlayerInput(*reader);
}

TEST(PlayerInput, TheKeysReachTheServerAsTheyWereHeld) {
    PlayerKeys ahead;
    ahead.forward = true;
    PlayerKeys backLeftJumping;
    backLeftJumping.back = true;
    backLeftJumping.left = true;
    backLeftJumping.jump = true;
    PlayerKeys bothWaysUsing;
    // Both keys of each axis are down, so each must come out 0 while the use button still gets
    // through.
    bothWaysUsing.forward = bothWaysUsing.back = bothWaysUsing.left = bothWaysUsing.right = true;
    bothWaysUsing.use = true;
    const struct {
        const char* what;
        PlayerKeys keys;
        float yaw;
        float forward, strafe;
        std::uint32_t buttons;
    } cases[] = {
        {"nothing held", {}, 0.0f, 0, 0, 0},
        {"ahead, turned a quarter", ahead, kPi / 2, 1, 0, 0},
        {"back and left, jumping", backLeftJumping, kPi, -1, -1, game::kButtonJump},
        {"opposite keys cancel", bothWaysUsing, 1.5f * kPi, 0, 0, game::kButtonUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<game::PlayerInput> input = RoundTrip(c.keys, c.yaw);
        ASSERT_TRUE(input.has_value());
        // Exact comparison works because the axes are whole numbers: -1, 0 or 1.
        EXPECT_EQ(input->forward, c.forward);
        EXPECT_EQ(input->strafe, c.strafe);
        // The yaw may be off by one 65536th of a turn, about 0.0001 radians.
        EXPECT_NEAR(input->yaw, c.yaw, 2 * kPi / 65536);
        EXPECT_EQ(input->buttons, c.buttons);
    }
}

// The facing stays within one turn either way, and a frame time that is no
// time at all turns nothing.
TEST(PlayerInput, TurningWrapsAndIgnoresBadFrameTimes) {
    PlayerKeys right;
    right.turnRight = true;
    PlayerKeys left;
    left.turnLeft = true;
    // The first two rows imply 2 radians a second: 0.1 s to the right takes 2 pi - 0.1 past the
    // full turn to 0.1, and 0.1 s to the left takes 0.1 to -0.1, which wraps to 2 pi - 0.1.
    const struct {
        const char* what;
        PlayerKeys keys;
        float yaw, seconds, expected;
    } cases[] = {
        {"right over a full turn", right, 2 * kPi - 0.1f, 0.1f, 0.1f},
        {"left below zero", left, 0.1f, 0.1f, 2 * kPi - 0.1f},
        {"no keys", {}, 1.0f, 1.0f, 1.0f},
        {"not a number", right, 1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"negative", right, 1.0f, -1.0f, 1.0f},
        {"infinite", right, 1.0f, std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A NaN result fails here too, since no comparison with NaN holds.
        EXPECT_NEAR(TurnedYaw(c.yaw, c.keys, c.seconds), c.expected, 1e-4f);
    }
}

}  // namespace
