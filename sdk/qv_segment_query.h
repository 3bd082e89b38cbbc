// Segment queries the game asks of either side's world: the segment, which
// objects and polygons count, and what the nearest hit was.
#pragma once

#include <cstdint>

#include "qv_common.h"  // PolyHandle
#include "qv_math_vector.h"

class CQVObject;

// Asked for each polygon the search hits; zero lets the segment pass through.
// The point is in world space.
using SegmentPolyFilterFn = std::uint8_t (*)(PolyHandle handle, void* user, const QVVector& hitPoint);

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
