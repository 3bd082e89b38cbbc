// The keys the player holds, turned into the input command the server reads.
#pragma once

#include <cstdint>

class IQVMessageWriter;

struct PlayerKeys {
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool turnLeft = false;
    bool turnRight = false;
    bool jump = false;
    bool use = false;
};

// Radians a second the turn keys turn the player.
inline constexpr float kTurnRate = 2.0f;

// The facing after a frame of the turn keys, kept within one turn.
float TurnedYaw(float yaw, const PlayerKeys& keys, float frameSeconds);
void WriteInputCommand(IQVMessageWriter& writer, const PlayerKeys& keys, float yaw);
