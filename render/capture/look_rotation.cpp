/*
 * Builds a rotation from a viewing direction and an up hint by deriving the two missing axes with
 * cross products.
 */
#include "render/capture/look_rotation.h"

#include <cmath>

#include "core/math/rotation_axes.h"

// The forward vector must have unit length: the 0.99 test assumes it, and only the right axis is
// normalized here.
QVRotation r_LookRotation(const QVVector& forward, const QVVector& up) {
    // A parallel up vector would make the cross product vanish. Forward (0, 1, 0) with the same up
    // uses (1, 0, 0) instead.
    const QVVector usedUp =
        std::fabs(forward.Dot(up)) > 0.99f ? QVVector(forward.y, forward.z, forward.x) : up;
    QVVector right = CrossRightHanded(usedUp, forward);
    right.Normalize();
    return RotationFromAxes(right, CrossRightHanded(forward, right), forward);
}
