// Shadow-volume geometry from a closed triangle mesh: every face gets its
// own three corners carrying the face normal, and every edge a zero-area
// quad joining the two faces that share it. A vertex shader that pushes
// the corners of faces turned away from the light out along the light ray
// then stretches those quads into the volume's sides, which stays closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_vector.h"

struct ShadowVolumeVertex {
    QVVector position;
    QVVector normal;
};

struct ShadowVolumeMesh {
    std::vector<ShadowVolumeVertex> vertices;
    // Triangles: the faces first (three per source triangle, in order), then
    // two per edge.
    std::vector<std::uint32_t> indices;
};

// triangles: three position indices each, counter-clockwise seen from
// outside. False, with the reason (naming the edge or triangle) and the
// mesh untouched, when the mesh is not closed and two-sided at every edge
// or a triangle has no area.
bool BuildShadowVolumeMesh(const std::vector<QVVector>& positions, const std::vector<std::uint32_t>& triangles,
                           ShadowVolumeMesh& mesh, std::string& error);
