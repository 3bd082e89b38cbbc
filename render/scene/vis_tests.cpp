/*
 * Tests spheres, boxes and objects against clip planes and, for a light, against its sphere. One
 * of the Init methods fills a VisVolume first, and the kind it stores decides whether the sphere
 * test runs before the plane tests. The tests reject only what lies wholly behind a single plane,
 * so something just outside a corner of the frustum can still pass.
 */
#include "render/scene/vis_tests.h"

#include "objects/base/qv_object.h"
#include "world/sectors/world_sectors.h"

// Keeps forward . eye so that the depth of a point p is forward . p - forwardDotEye, without
// subtracting the eye first. Centre and radius are not set for this kind.
void VisVolume::InitView(const QVVector& eyePoint, const QVVector& forwardAxis, float farDistance) {
    kind = kVisVolumeView;
    eye = eyePoint;
    start = eyePoint;
    far = farDistance;
    farSqr = farDistance * farDistance;
    forward = forwardAxis;
    forwardDotEye = forwardAxis.Dot(eyePoint);
}

void VisVolume::InitSphere(const QVVector& centreOfSphere, float radiusOfSphere) {
    kind = kVisVolumeSphere;
    centre = centreOfSphere;
    radius = radiusOfSphere;
    start = centreOfSphere;
    eye = centreOfSphere;
    far = radiusOfSphere;
    farSqr = radiusOfSphere * radiusOfSphere;
}

// Needs unit normals. A sphere that just touches a plane from behind stays: with radius 2,
// distance -2 is kept and -2.1 is rejected. With no planes nothing is outside.
bool SphereOutsidePlanes(const QVVector& centre, float radius, std::uint32_t planeCount, const ClipPlane* planes) {
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        if (PlaneDistance(planes[i], centre) < -radius) return true;
    }
    return false;
}

bool BoxOutsidePlanes(const float box[6], std::uint32_t planeCount, const ClipPlane* planes) {
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        // The corner furthest along the normal: if even that is behind, all are.
        const std::uint8_t* const corner = kSectorBoxCorners[planes[i].signMask & 7];
        const QVVector furthest{box[corner[0]], box[corner[1]], box[corner[2]]};
        if (PlaneDistance(planes[i], furthest) < 0.0f) return true;
    }
    return false;
}

bool SphereNotOutsidePlanes(const QVVector& centre, float radius, std::uint32_t planeCount,
                            const ClipPlane* planes) {
    return !SphereOutsidePlanes(centre, radius, planeCount, planes);
}

bool SphereContainsPoint(const QVVector& centre, float radius, const QVVector& point) {
    return VectorDistSqr(centre, point) <= radius * radius;
}

// Compares squares to avoid a root, and touching counts: radii 3 and 4 at distance 7 give 49 >=
// 49.
bool SpheresTouch(const QVVector& centreA, float radiusA, const QVVector& centreB, float radiusB) {
    const float reach = radiusA + radiusB;
    return reach * reach >= VectorDistSqr(centreA, centreB);
}

bool IsSphereVisible(const VisVolume& volume, const QVVector& centre, float radius, std::uint32_t planeCount,
                     const ClipPlane* planes) {
    if (volume.kind == kVisVolumeSphere && !SpheresTouch(volume.centre, volume.radius, centre, radius)) return false;
    return !SphereOutsidePlanes(centre, radius, planeCount, planes);
}

bool IsBoxVisible(const VisVolume& volume, const float box[6], std::uint32_t planeCount, const ClipPlane* planes) {
    if (volume.kind == kVisVolumeSphere) {
        const QVBox bounds{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
        if (!SphereTouchesBox(volume.centre, volume.radius, bounds)) return false;
    }
    return !BoxOutsidePlanes(box, planeCount, planes);
}

bool IsObjectVisible(const VisVolume& volume, const CQVObject& object, std::uint32_t planeCount,
                     const ClipPlane* planes) {
    ObjectVisBounds bounds;
    // A true result means the bounds are a box of six values; otherwise the first three are a
    // centre and the fourth a radius.
    if (object.GetVisBounds(bounds)) return IsBoxVisible(volume, bounds.values, planeCount, planes);
    const QVVector centre{bounds.values[0], bounds.values[1], bounds.values[2]};
    return IsSphereVisible(volume, centre, bounds.values[3], planeCount, planes);
}

// Uses the planes alone, so no light sphere can reject the object here.
bool ObjectNotOutsidePlanes(const CQVObject& object, std::uint32_t planeCount, const ClipPlane* planes) {
    ObjectVisBounds bounds;
    if (object.GetVisBounds(bounds)) return !BoxOutsidePlanes(bounds.values, planeCount, planes);
    const QVVector centre{bounds.values[0], bounds.values[1], bounds.values[2]};
    return SphereNotOutsidePlanes(centre, bounds.values[3], planeCount, planes);
}
