// The rotation that looks along a direction, and the cube-map faces in the
// device's face order with their directions and up vectors.
#pragma once

#include "qv_math_rotation.h"

struct CubeFaceView {
    QVVector forward;
    QVVector up;
};
inline constexpr CubeFaceView kCubeFaceViews[6] = {
    {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
    {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
};

// x axis right, y up, z along the forward direction. An up vector (nearly)
// parallel to the direction is replaced by (f.y, f.z, f.x).
QVRotation r_LookRotation(const QVVector& forward, const QVVector& up);
