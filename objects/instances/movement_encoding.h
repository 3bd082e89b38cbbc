// Root motion of a movement-encoding tracker: how far the animation's root
// moved while the tracker advanced, loops included.
#pragma once

#include <cstdint>

#include "qv_math_transform.h"

// t applied n times (the identity for 0), by repeated squaring: a tracker
// may count a great many loops in one advance.
QVRigidTransform RigidPower(const QVRigidTransform& t, std::uint64_t n);

// The root's motion from before (B) to after (A) an advance. Without loops
// B^-1 A; with n loops, from B to the last key, n - 1 whole loops from the
// first key (F) to the last (L), then from the first key to A.
QVRigidTransform MovementDelta(const QVRigidTransform& before, const QVRigidTransform& after,
                               const QVRigidTransform& first, const QVRigidTransform& last, std::uint64_t loops);
