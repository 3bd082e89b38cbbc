// The world-model polygon query of the client interface: the polygons of one
// world model near a point, clipped to the caller's planes.
#pragma once

#include <cstdint>

#include "qv_client.h"

class CWorldModelObject;

// Walks the model's BSP for polygons whose bounding sphere meets the sphere
// (point, radius); each is moved to world space and clipped to the front of
// every plane in turn (a polygon wholly behind one is dropped, one wholly in
// front of one skips it) and reaches the callback once. The marks of what
// was handled belong to the call, so a callback may query again and the
// world's polygons are never written. 0 however the walk ended.
QVResult cl_FindWorldModelPolygons(const CWorldModelObject& model, const QVVector& point, float radius,
                                   std::uint32_t planeCount, const QVClipPlane* planes, WorldModelPolygonFn callback,
                                   void* user);
