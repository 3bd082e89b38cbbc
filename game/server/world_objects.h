// The classes of the sample world's server part: the main world, where the
// player starts, the light, the door, the lift and the pickup.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

struct ClassDef;

namespace game {

// Every class of the module, the player's included.
ClassDef** GameClasses(std::uint32_t* count);

struct PlayerStartPoint {
    QVVector pos;
    QVRotation rotation;
    bool found = false;
};
// Where the last world's player start was; the origin when it had none.
const PlayerStartPoint& PlayerStart();
void ForgetPlayerStart();

}  // namespace game
