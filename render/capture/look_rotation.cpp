#include "render/capture/look_rotation.h"

#include <cmath>

QVRotation r_LookRotation(const QVVector& forward, const QVVector& up) {
    const QVVector usedUp =
        std::fabs(forward.Dot(up)) > 0.99f ? QVVector(forward.y, forward.z, forward.x) : up;
    // Cross(b) is b x a, so these are up x forward and forward x right.
    QVVector right = forward.Cross(usedUp);
    right.Normalize();
    const QVVector trueUp = right.Cross(forward);
    QVMatrix matrix;
    const QVVector axes[3] = {right, trueUp, forward};
    for (int column = 0; column < 3; ++column) {
        matrix.At(0, column) = axes[column].x;
        matrix.At(1, column) = axes[column].y;
        matrix.At(2, column) = axes[column].z;
    }
    QVRotation rotation;
    rotation.ConvertFromMatrix(matrix);
    return rotation;
}
