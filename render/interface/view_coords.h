// Between a camera's world and its normalised screen (0, 0 top-left, 1, 1
// bottom-right), from the camera's position, rotation and field of view.
#pragma once

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

struct CameraView {
    QVVector pos;
    QVRotation rotation;
    float fovX = 0.0f;
    float fovY = 0.0f;
};

// z is the depth in front of the camera; behind it the coordinates mirror.
// A point in the camera's plane gives (0.5, 0.5, 0) rather than infinities.
QVVector r_WorldToScreen(const CameraView& camera, const QVVector& world);
QVVector r_ScreenToWorld(const CameraView& camera, float sx, float sy, float distance);
