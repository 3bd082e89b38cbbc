/*
 * Writes two kinds of blocker polygons, each as a plane, a vertex count and the vertices, after
 * the number of polygons.
 */
#include "tools/world/blocker_writer.h"

void WriteBlockerSection(CWorldRecordWriter &writer,
                         const std::vector<BlockerSource> &polys) {
  // The total stands ahead of the polygons, so it needs a pass of its own: two quads start the
  // section with 2, 8, and an empty list gives 0, 0.
  std::uint32_t total = 0;
  for (const BlockerSource &poly : polys)
    total += static_cast<std::uint32_t>(poly.vertices.size());
  writer.U32(static_cast<std::uint32_t>(polys.size()));
  writer.U32(total);
  for (const BlockerSource &poly : polys) {
    writer.Vector(poly.normal);
    writer.F32(poly.distance);
    writer.U32(static_cast<std::uint32_t>(poly.vertices.size()));
    for (const QVVector &v : poly.vertices)
      writer.Vector(v);
  }
}

void WriteParticleBlockerSection(
    CWorldRecordWriter &writer,
    const std::vector<ParticleBlockerSource> &blockers) {
  writer.U32(static_cast<std::uint32_t>(blockers.size()));
  for (const ParticleBlockerSource &b : blockers) {
    writer.Vector(b.normal);
    writer.F32(b.d);
    writer.U32(static_cast<std::uint32_t>(b.vertices.size()));
    for (const QVVector &v : b.vertices)
      writer.Vector(v);
  }
  // Written even when there are no blockers.
  writer.U32(0);
}
