// Which object or world polygon a segment hits first: the side's world tree
// walked along the segment, world models tested through their BSPs, every
// other object through its world box, and the nearest hit the caller's
// filters accept kept.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "world/bsp/world_bsp.h"
#include "world/query/bsp_segment.h"

class CQVObject;
class CWorldTree;

// Query flags.
inline constexpr std::uint32_t kSegmentQueryAllObjects = 0x1;   // else only main world models
inline constexpr std::uint32_t kSegmentQueryFlaggedOnly = 0x2;  // only objects with flags 0x10 or 0x20
inline constexpr std::uint32_t kSegmentQueryPolygons = 0x4;     // handles and the polygon filter
inline constexpr std::uint32_t kSegmentQueryStartInside = 0x8;  // a start inside a box hits it
// Object flags that the flagged-only query asks for.
inline constexpr std::uint32_t kSegmentQueryObjectFlags = 0x30;

using SegmentObjectFilterFn = std::uint8_t (*)(CQVObject* object, void* user);
using SegmentHitFilterFn = std::uint8_t (*)(CQVObject* object, void* user);

struct SegmentQuery {
    QVVector from;
    QVVector to;
    std::uint32_t flags = 0;
    SegmentObjectFilterFn objectFilter = nullptr;  // zero skips the object
    SegmentHitFilterFn hitFilter = nullptr;        // zero drops the hit
    SegmentPolyFilterFn polyFilter = nullptr;      // zero passes through the polygon
    void* filterUser = nullptr;  // for the object and polygon filters
    void* hitUser = nullptr;     // for the hit filter
};

struct SegmentQueryResult {
    QVVector point;
    QVPlane plane;
    CQVObject* object = nullptr;
    PolyHandle polyHandle;
    std::uint32_t surfaceFlags = 0;  // the hit polygon's texture flags
};

// True when something was hit; the result is written only then. A segment
// of length zero hits nothing.
bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result, const CWorldTree& tree);
// The same tests against one object; false for a null object.
bool IntersectSegmentWithObject(const SegmentQuery& query, SegmentQueryResult& result, CQVObject* object);

// The segment against a box, face by face in x, y, z, each face's rectangle
// strict; a start inside (bounds included) hits at the start only when asked.
bool SegmentHitsBox(const QVVector& from, const QVVector& to, const QVVector& boxMin, const QVVector& boxMax,
                    bool startInsideHits, QVVector& point, QVPlane& plane);
