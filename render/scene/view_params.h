// Everything one view derives from its SceneDesc: the frustum, the
// matrices, the corners and the planes the culling tests use.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "render/scene/scene_desc.h"

// Just under pi: a wider perspective view has no finite half-extent.
inline constexpr float kMaxPerspectiveFov = 3.1241393f;
// The least half-extent, so a zero field of view never divides by zero.
inline constexpr float kMinHalfExtent = 1e-6f;

struct ViewFrustum {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float halfX = 0.0f;
    float halfY = 0.0f;
    float nearZ = 0.0f;
    float farZ = 0.0f;
    std::uint8_t orthographic = 0;
};

// Inside where dot(normal, p) - dist >= 0.
struct ViewPlane {
    QVVector normal;
    float dist = 0.0f;
    // Bit 0 normal x >= 0, bit 1 normal y < 0, bit 2 normal z >= 0.
    std::uint32_t signMask = 0;
};

enum ViewPlaneIndex : std::uint32_t {
    kPlaneNear = 0,
    kPlaneFar = 1,
    kPlaneLeft = 2,
    kPlaneTop = 3,
    kPlaneRight = 4,
    kPlaneBottom = 5,
    kViewPlaneCount = 6
};

class ViewParams {
public:
    // Near and far from "NearZ" and "FarZ", the frustum from the
    // description, then Build.
    void FromSceneDesc(const SceneDesc& desc);
    void SetFrustum(float nearZ, float farZ, const float fov[2], bool orthographic);
    QVMatrix GetProjection() const;
    // The part of this view's frustum behind the screen rectangle (left, top,
    // right, bottom), with its own near and far distances.
    ViewFrustum GetSubRectFrustum(float nearZ, float farZ, const float subRect[4]) const;
    void Build(const SceneDesc& desc, const ViewFrustum& frustum, const float rect[4]);
    void ComputeCorners();
    void ComputePlanes();

    // A view-space point (x right, y up, z forward) in world space.
    QVVector ViewToWorld(float x, float y, float z) const;

    ViewFrustum frustum;
    float rect[4] = {0, 0, 0, 0};
    std::int32_t intRect[4] = {0, 0, 0, 0};
    QVMatrix34 worldToView;
    QVMatrix projection;
    QVMatrix worldToScreen;
    QVMatrix worldToClip;
    QVMatrix identity;
    QVVector corners[8];
    QVVector cornerMin;
    QVVector cornerMax;
    ViewPlane planes[kViewPlaneCount];
    QVVector up;
    QVVector right;
    QVVector forward;
    QVVector position;
    SceneDesc desc;
};
