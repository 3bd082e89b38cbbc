// A box as a world-model BSP: six faces, outward normals, each polygon
// counter-clockwise seen from its front, and a chain of six nodes whose
// fronts are free space and whose last back is solid.
#pragma once

#include <vector>

#include "tools/world/bsp_writer.h"

// Appends the box's normals to the shared normals and returns the model.
BspSource MakeBoxBsp(const QVVector& boxMin, const QVVector& boxMax, std::vector<QVVector>& normals,
                     std::uint32_t flags = 0);
