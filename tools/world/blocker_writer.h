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

// Particle blockers keep the plane as dot(normal, p) + d = 0; the section
// ends in one unused word.
struct ParticleBlockerSource {
  QVVector normal;
  float d = 0.0f;
  std::vector<QVVector> vertices;
};
void WriteParticleBlockerSection(
    CWorldRecordWriter &writer,
    const std::vector<ParticleBlockerSource> &blockers);
