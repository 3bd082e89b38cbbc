// What a visibility walk tests against, and the plane, sphere and box tests
// the walk, the light passes and the visibility queries share.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "render/scene/view_params.h"

class CQVObject;

inline constexpr std::uint32_t kVisVolumeView = 1;
inline constexpr std::uint32_t kVisVolumeSphere = 2;

struct VisVolume {
    // Eye, forward and far from the view; the start point is the eye until
    // the caller moves it.
    void InitView(const QVVector& eyePoint, const QVVector& forwardAxis, float farDistance);
    // A light: the sphere is also the start point, the eye and the reach.
    void InitSphere(const QVVector& centreOfSphere, float radiusOfSphere);

    QVVector centre;
    float radius = 0.0f;
    std::uint32_t kind = 0;  // any kind but 1 and 2 accepts everything
    QVVector start;
    QVVector eye;
    float far = 0.0f;
    float farSqr = 0.0f;
    QVVector forward;
    float forwardDotEye = 0.0f;
};

// The walk's clip planes keep the side where dot(normal, p) - dist >= 0.
using ClipPlane = ViewPlane;

inline float PlaneDistance(const ClipPlane& plane, const QVVector& point) {
    return plane.normal.Dot(point) - plane.dist;
}

// box: min x, y, z, max x, y, z.
bool SphereOutsidePlanes(const QVVector& centre, float radius, std::uint32_t planeCount, const ClipPlane* planes);
bool BoxOutsidePlanes(const float box[6], std::uint32_t planeCount, const ClipPlane* planes);
bool SphereNotOutsidePlanes(const QVVector& centre, float radius, std::uint32_t planeCount, const ClipPlane* planes);
bool SphereContainsPoint(const QVVector& centre, float radius, const QVVector& point);
bool SpheresTouch(const QVVector& centreA, float radiusA, const QVVector& centreB, float radiusB);

bool IsSphereVisible(const VisVolume& volume, const QVVector& centre, float radius, std::uint32_t planeCount,
                     const ClipPlane* planes);
bool IsBoxVisible(const VisVolume& volume, const float box[6], std::uint32_t planeCount, const ClipPlane* planes);
// By the object's visibility bounds, box or sphere.
bool IsObjectVisible(const VisVolume& volume, const CQVObject& object, std::uint32_t planeCount,
                     const ClipPlane* planes);
bool ObjectNotOutsidePlanes(const CQVObject& object, std::uint32_t planeCount, const ClipPlane* planes);
