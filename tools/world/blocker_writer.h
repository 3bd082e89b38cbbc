// Writes the world file's blocker section, for tests, fuzz seeds and tools.
#pragma once

#include <vector>

#include "qv_math_vector.h"
#include "tools/world/bsp_writer.h"

struct BlockerSource {
  QVVector normal;
  float distance = 0.0f;
  std::vector<QVVector> vertices;
};

// The total of vertices is the sum over the polygons.
void WriteBlockerSection(CWorldRecordWriter &writer,
                         const std::vector<BlockerSource> &polys);
