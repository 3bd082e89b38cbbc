// The two directions of a push between a world model and an ordinary
// object: a moving world model shoves the object along, or an object runs
// into the world model and may shove it.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "world/move/move_context.h"

// A world model pushes an object this far beyond its own move.
inline constexpr float kPushOvershoot = 0.5f;
// Pushed and pusher still touch when they overlap by more than this.
inline constexpr float kPushTouchMargin = 0.1f;

// The context's object moves from `start` to `target` against `other`, one
// of the two being a world model with a BSP. True when the mover's target
// was changed (it gave up what the other could not make room for); `hit`
// tells whether the two met at all.
bool WorldModelPush(const QVVector& start, QVVector& target, MoveContext& context, CQVObject& other,
                    std::uint8_t& hit);

// A sweep fraction backed off so the swept shape stops this far in front of
// the plane it hit, measured along the plane's normal.
inline constexpr float kSweepBackOff = 0.1f;
float BackOffSweepFraction(float fraction, const QVVector& normal, const QVVector& from, const QVVector& to);
