// The camera: a field of view and the part of the screen it renders to.
#pragma once

#include "objects/base/qv_object.h"

inline constexpr float kCameraDefaultFov = 1.5707963705062866f;  // pi / 2

class CCameraObject final : public CQVObject {
public:
    CCameraObject();

    // Each side clamped to [0, 1], then left/right and top/bottom ordered;
    // false, with the rectangle unchanged, when a side is not finite.
    bool SetRect(float left, float top, float right, float bottom);

    float fovX = kCameraDefaultFov;
    float fovY = kCameraDefaultFov;
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
};
