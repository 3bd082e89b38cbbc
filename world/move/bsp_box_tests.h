// Box tests against world-model BSPs: whether a box touches a world model's
// polygons or reaches into a container's solid, and how a box lies against
// one plane.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "world/bsp/world_bsp.h"

class CWorldModelObject;

// A box at least this far in front of a plane lies in front of it.
inline constexpr float kBoxPlaneTolerance = -0.001f;

inline constexpr int kBoxBehind = 0;
inline constexpr int kBoxInFront = 1;
inline constexpr int kBoxStraddles = 2;

struct BoxSphere {
    QVVector centre;
    float radius = 0.0f;
};

// Whether the box touches the world model: reaches into its solid in
// container mode, else touches one of its collision polygons.
bool IntersectBoxWithWorldModel(const CWorldModelObject& model, const QVBox& box, bool containerMode);

// The polygon against the box (with its sphere). With a matrix the polygon
// is in model space and its vertices and plane go through the matrix; the
// sphere's centre is then in model space too.
bool BoxTouchesPolygon(const BoxSphere& sphere, const WorldPoly& poly, const QVBox& box, const QVMatrix34* toWorld);

// A box moving from `start` by `path` against one polygon (as in
// BoxTouchesPolygon). Found by the separating axes of the two: the box's
// three, the polygon's normal and each polygon edge across each box axis.
struct BoxPolygonContact {
    // The box reaches more than the tolerance into the polygon at the start.
    bool startsInside = false;
    // It does so later on its path, first meeting the polygon across
    // `plane`: the last axis to close, its normal towards the box.
    bool hit = false;
    QVPlane plane;
};
BoxPolygonContact SweepBoxAgainstPolygon(const WorldPoly& poly, const QVMatrix34* toWorld, const QVVector& start,
                                         const QVVector& path, const QVVector& halfExtents);

// The separating-axis test of a segment against an axis-aligned box (faces
// included).
bool SegmentOverlapsBox(const QVVector& p0, const QVVector& p1, const QVVector& halfExtents, const QVVector& centre);

// A box against one plane, for the classifiers below.
struct BoxPlaneRecord {
    QVPlane plane;
    BoxSphere sphere;
    // The signed distance of the box's nearest point, set by the
    // classification while *distanceValid is set.
    float distance = 0.0f;
    std::uint8_t* distanceValid = nullptr;
    QVVector boxMin;
    QVVector boxMax;

    void SetBox(const QVVector& centre, const QVVector& halfExtents);
};

using BoxPlaneClassifier = int (*)(BoxPlaneRecord& record);
// By the plane's axis class: 0-5 for +x, -x, +y, -y, +z, -z, 6 for any other.
extern const BoxPlaneClassifier BoxPlaneClassifiers[7];

// How far the box's nearest point lies in front of the plane.
float BoxPlaneNearestDistance(const QVPlane& plane, const QVVector& centre, const QVVector& halfExtents);
