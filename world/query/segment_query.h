// Which object or world polygon a segment hits first: the side's world tree
// walked along the segment, world models tested through their BSPs, every
// other object through its world box, and the nearest hit the caller's
// filters accept kept.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_segment_query.h"
#include "world/bsp/world_bsp.h"
#include "world/query/bsp_segment.h"

class CQVObject;
class CWorldTree;

// True when something was hit; the result is written only then. A segment
// of length zero hits nothing.
bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result, const CWorldTree& tree);
// The same tests against one object; false for a null object.
bool IntersectSegmentWithObject(const SegmentQuery& query, SegmentQueryResult& result, CQVObject* object);

// The segment against a box, face by face in x, y, z, each face's rectangle
// strict; a start inside (bounds included) hits at the start only when asked.
bool SegmentHitsBox(const QVVector& from, const QVVector& to, const QVVector& boxMin, const QVVector& boxMax,
                    bool startInsideHits, QVVector& point, QVPlane& plane);
