// One view as the renderer interface asks for it: filled by the caller and
// copied into the view's ViewParams.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

class CQVObject;
class CRenderTarget;

// Any other style is the one pass type that draws every object.
inline constexpr std::uint8_t kRenderStyleFullLighting = 17;

struct SceneDesc {
    double time = 0.0;
    // Normal x, y, z and distance; null for none.
    const float* clipPlane = nullptr;
    QVVector skyPos;
    QVRotation skyRotation;
    CQVObject* const* skyObjects = nullptr;
    std::int32_t skyObjectCount = 0;
    // Left, top, right, bottom in pixels of the target.
    std::int32_t viewport[4] = {0, 0, 0, 0};
    // Radians; half-extents in world units when orthographic.
    float fov[2] = {0.0f, 0.0f};
    std::uint8_t orthographic = 0;
    std::uint8_t explicitList = 0;
    std::uint8_t targetFace = 0;
    std::uint8_t renderStyle = kRenderStyleFullLighting;
    QVVector cameraPos;
    QVRotation cameraRotation;
    QVVector visibilityPoint;
    CQVObject* const* explicitObjects = nullptr;
    std::int32_t explicitObjectCount = 0;
    // Null draws into the default target.
    CRenderTarget* renderTarget = nullptr;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
};
