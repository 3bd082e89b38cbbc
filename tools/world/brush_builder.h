// Builds world-model BSPs from convex brushes: the boundary polygons of the
// brushes' union (each convex, counter-clockwise seen from its front, on its
// plane, normals shared through the world's table), then a BSP whose nodes
// are those polygons: in front of a polygon with nothing further is free
// space, behind one with nothing further is solid.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/world/bsp_writer.h"

// The brush is the points p with dot(normal, p) <= distance for every face.
struct BrushFace {
    QVVector normal;  // unit length, pointing out of the brush
    float distance = 0.0f;
    std::uint8_t polyFlags = 1;
    std::uint16_t textureFlags = 0;
    std::uint32_t material = kNoRenderMaterial;
};

struct Brush {
    std::vector<BrushFace> faces;

    // Strictly inside every face plane by more than the margin.
    bool ContainsPoint(const QVVector& p, float margin = 0.0f) const;
    // Every face gets the flags.
    Brush& WithFlags(std::uint8_t polyFlags, std::uint16_t textureFlags);
    Brush& WithMaterial(std::uint32_t material);
};

Brush BoxBrush(const QVVector& boxMin, const QVVector& boxMax);
// The box cut by the plane through its edge at (min x, min y) and its edge at
// (max x, max y), both along z: the half below the diagonal stays.
Brush WedgeBrush(const QVVector& boxMin, const QVVector& boxMax);
// A ramp rising along +x from (min x, min y) to max y at max x, over the
// box's z range (a wedge with its slope facing up).
Brush RampBrush(const QVVector& boxMin, const QVVector& boxMax);

// The brush's own face polygons (counter-clockwise seen from outside), each
// its plane cut by the others; faces left without area are missing. A brush
// its planes do not enclose keeps faces out to a large bound and no more,
// so its outline is open.
std::vector<std::vector<QVVector>> BrushPolygons(const Brush& brush);

// Appends new normals to the shared table (equal ones are reused).
BspSource BuildBrushBsp(const std::vector<Brush>& brushes, std::vector<QVVector>& normals, std::uint32_t flags = 0);
// A movable model (a door, a lift): stored in its own space around the
// origin given, with BSP flag bit 1.
BspSource BuildMovableBrushBsp(const std::vector<Brush>& brushes, const QVVector& origin, std::vector<QVVector>& normals);

// Whether each polygon is convex, counter-clockwise seen from its front and on
// its plane (within the tolerance).
bool BspPolygonsAreSound(const BspSource& bsp, const std::vector<QVVector>& normals, float tolerance = 0.01f);
