// The front-to-back search of a segment through a world-model BSP: the first
// polygon it enters from the polygon's front side. Other world code (the
// world-model sweeps of ray objects) uses the plain form.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_segment_query.h"
#include "world/bsp/world_bsp.h"


// Points closer to a plane than this count as on it.
inline constexpr float kBspSegmentTolerance = 0.01f;
// A point this far outside an edge still counts as inside the polygon.
inline constexpr float kPointInPolyTolerance = -0.01f;

struct BspSegmentHit {
    // In: the filter (may be null), its user data, the BSP whose handles it
    // is given, and the model-to-world matrix for the points it sees (null:
    // the BSP is in world space).
    SegmentPolyFilterFn polyFilter = nullptr;
    void* filterUser = nullptr;
    const WorldBsp* bsp = nullptr;
    const QVMatrix34* toWorld = nullptr;
    // Out, on a hit: the node and the point, in the BSP's space.
    const WorldBspNode* node = nullptr;
    QVVector point;
};

bool SegmentHitsBsp(const WorldBspNode* root, const QVVector& from, const QVVector& to, BspSegmentHit& hit);
// Without a filter: the node hit (or null), its point and plane.
const WorldBspNode* SegmentHitsBspPlane(const WorldBspNode* root, const QVVector& from, const QVVector& to,
                                        QVVector& point, QVPlane& plane);

// Inside the polygon's sphere and on the inner side of every edge, polygons
// being wound counter-clockwise seen from their front.
bool PointInBspPoly(const WorldPoly& poly, const QVVector& point);
