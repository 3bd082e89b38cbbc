// One side's movement settings and the point-mass step of objects that the
// game moves by velocity: how far such an object goes in a time step, with
// gravity, ground friction on walkable ground and sliding on steep ground.
#pragma once

#include "qv_math_vector.h"

class CQVObject;

inline constexpr float kDefaultGravity = -980.0f;
// A ground normal N is walkable when (force direction . N) is at most this:
// no steeper than 45 degrees against the force.
inline constexpr float kWalkableSlopeLimit = -0.7071f;
// A force no longer than this has no direction.
inline constexpr float kMinForceLength = 0.00001f;

struct MoveState {
    QVVector globalForce{0.0f, kDefaultGravity, 0.0f};
    QVVector forceDirection{0.0f, -1.0f, 0.0f};
    float walkableSlopeLimit = kWalkableSlopeLimit;

    // Sets the force and its unit direction together.
    void SetGlobalForce(const QVVector& force);
};

// The offset the object moves by in `seconds`. Velocity and acceleration are
// the caller's working copies, handed back as the step leaves them; the
// object's own velocity is updated in place. `affectedByForce` is the
// object's flags bit 0x20000. The object is not moved.
void DoUpdateMovement(const MoveState& state, CQVObject& object, QVVector& offset, QVVector& velocity,
                      QVVector& acceleration, bool affectedByForce, float seconds);

// Scales the vector to the length; a zero vector stays zero.
void ScaleToLength(QVVector& vector, float length);
