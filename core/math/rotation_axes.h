// Rotations built from their axes: the matrix whose columns are right, up
// and forward (a right-handed frame).
#pragma once

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

// The textbook a x b; QVVector::Cross is b x a.
inline QVVector CrossRightHanded(const QVVector& a, const QVVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The axes must be unit length and square to each other.
inline QVRotation RotationFromAxes(const QVVector& right, const QVVector& up, const QVVector& forward) {
    QVMatrix m;
    const QVVector columns[3] = {right, up, forward};
    for (int col = 0; col < 3; ++col) {
        m.At(0, col) = columns[col].x;
        m.At(1, col) = columns[col].y;
        m.At(2, col) = columns[col].z;
    }
    QVRotation rotation;
    rotation.ConvertFromMatrix(m);
    return rotation;
}
