// Steering a simulated body towards a target placement by its velocities,
// so it keeps colliding and obeying its joints on the way (a keyframe would
// push through everything).
#pragma once

#include <limits>

#include "qv_math_transform.h"

class CPhysicsRigidBody;

inline constexpr float kDriveNoSpeedLimit = std::numeric_limits<float>::max();
// Smaller turns (radians) are not driven: their axis is noise.
inline constexpr float kDriveMinAngle = 0.001f;

struct BodyDriveVelocities {
    QVVector linear;   // engine units per second, of the centre of mass
    QVVector angular;  // radians per second
};

// The velocities that carry the body's centre of mass and orientation to
// the target (engine units, the body's own frame) in 1 / inverseTime
// seconds, the short way round, each speed held to its limit.
BodyDriveVelocities phys_WantedDriveVelocities(const CPhysicsRigidBody& body, const QVRigidTransform& target,
                                               float inverseTime, float maxLinearSpeed = kDriveNoSpeedLimit,
                                               float maxAngularSpeed = kDriveNoSpeedLimit);

// Blends weight (0..1) of the wanted velocities into the body's own, wakes
// it and sets both. Nothing for a body without a kit body, for numbers
// that are not finite, or when the velocities would not be.
void phys_DriveBodyToTransform(CPhysicsRigidBody& body, const QVRigidTransform& target, float inverseTime,
                               float weight, float maxLinearSpeed = kDriveNoSpeedLimit,
                               float maxAngularSpeed = kDriveNoSpeedLimit);
