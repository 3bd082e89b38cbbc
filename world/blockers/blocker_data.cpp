/*
 * Loads one-sided blocking polygons into a single block and sweeps a shape against them. Load
 * snaps each normal and derives a centre and radius, which SweepBox uses to pick candidates near
 * the motion before the exact test. The polygons become visible to sweeps only after the whole
 * section has passed. SweepBox keeps its candidate list and scratch polygon in members, so two
 * sweeps must not run on the same object at once.
 */
#include "world/blockers/blocker_data.h"

#include <algorithm>
#include <cmath>

#include "files/streams/section_stream.h"
#include "world/physics/physics_units.h"

namespace {

constexpr float kMinSweepLength = 0.0001f;
constexpr float kFacingMotion = 0.0001f;
constexpr std::uint64_t kPolyHeadBytes = 12 + 4 + 4;
constexpr std::uint64_t kVertexBytes = 12;

bool ReadU32(IInStream &stream, std::uint32_t &value) {
  return stream.Read(&value, 4) == QV_OK;
}
bool ReadVector(IInStream &stream, QVVector &v) {
  return stream.Read(&v, 12) == QV_OK;
}
bool ReadFloat(IInStream &stream, float &value) {
  return stream.Read(&value, 4) == QV_OK;
}

} // namespace

// A normal with no small component is returned as read, without being normalized. Otherwise the
// small ones are dropped and the rest rescaled, so (0, 0, 2) becomes (0, 0, 1).
QVVector SnapBlockerNormal(const QVVector &normal) {
  if (std::fabs(normal.x) >= kBlockerNormalSnap &&
      std::fabs(normal.y) >= kBlockerNormalSnap &&
      std::fabs(normal.z) >= kBlockerNormalSnap) {
    return normal;
  }
  // The plane distance is kept as read, so a normal along fewer than three
  // axes must be of unit length to put the plane where the file means it;
  // a zero normal stays zero and the blocker never faces a motion.
  QVVector snapped = normal;
  for (float *c : {&snapped.x, &snapped.y, &snapped.z}) {
    if (std::fabs(*c) < kBlockerNormalSnap)
      *c = 0.0f;
  }
  snapped.Normalize();
  return snapped;
}

// Treats the polygon as a flat disc: the radius counts fully in the plane and not at all along the
// normal. With radius 5 and a unit normal, a point 8 away gives 3 in the plane and 8 straight
// above. The result is negative for points in the plane within the radius.
float BlockerPoly::EstimateDistance(const QVVector &point) const {
  const QVVector offset = point - centre;
  const float length = offset.Mag();
  // On the centre itself the polygon is as near as can be.
  if (length == 0.0f)
    return 0.0f;
  const QVVector u = offset * (1.0f / length);
  return length - (1.0f - std::fabs(u.Dot(normal))) * radius;
}

void CWorldBlockerData::Unload() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    polys_[i].vertices = nullptr;
    polys_[i].vertexCount = 0;
  }
  count_ = 0;
  polys_ = nullptr;
  block_.Free();
  // The candidates point at polygons in the block just freed.
  candidates_.clear();
}

bool CWorldBlockerData::Load(IInStream &source) {
  Unload();
  CSectionStream stream(source);
  std::uint32_t count = 0;
  std::uint32_t totalVertices = 0;
  if (!ReadU32(stream, count) || !ReadU32(stream, totalVertices))
    return false;
  // The counts size the block only once the section is known to hold them.
  if (!stream.Require(count * kPolyHeadBytes + totalVertices * kVertexBytes))
    return false;
  if (count == 0)
    return stream.Finished() && !stream.ErrorStatus();
  CChunkAllocator measure;
  measure.AllocArray<BlockerPoly>(count);
  measure.AllocArray<QVVector>(totalVertices);
  if (measure.Failed() || !block_.Allocate(measure.GetUsed()))
    return false;
  CChunkAllocator carver = block_.Carver();
  BlockerPoly *const polys = carver.AllocArray<BlockerPoly>(count);
  QVVector *const vertices = carver.AllocArray<QVVector>(totalVertices);
  if (carver.Failed()) {
    Unload();
    return false;
  }
  // Kept in 64 bits so that used + n cannot wrap before it is compared with the total.
  std::uint64_t used = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    BlockerPoly &poly = polys[k];
    QVVector normal;
    std::uint32_t n = 0;
    if (!ReadVector(stream, normal) || !ReadFloat(stream, poly.distance) ||
        !ReadU32(stream, n))
      break;
    // A WorldPoly counts at most 255 vertices; the running sum must stay
    // within the total the block was sized from. A plane that is no number
    // would never block.
    if (n > kSweepPolyMaxVertices || used + n > totalVertices ||
        !IsFinite(normal) || !IsFinite(poly.distance)) {
      Unload();
      return false;
    }
    poly.normal = SnapBlockerNormal(normal);
    poly.vertices = vertices + used;
    poly.vertexCount = n;
    QVVector boxMin{1e30f, 1e30f, 1e30f};
    QVVector boxMax{-1e30f, -1e30f, -1e30f};
    bool finite = true;
    for (std::uint32_t i = 0; i < n; ++i) {
      QVVector &v = vertices[used + i];
      ReadVector(stream, v);
      finite = finite && IsFinite(v);
      VectorMinInto(boxMin, v);
      VectorMaxInto(boxMax, v);
    }
    if (!finite) {
      Unload();
      return false;
    }
    used += n;
    if (n) {
      const QVVector mid = (boxMin + boxMax) * 0.5f;
      // Moves the middle of the bounding box onto the plane along the normal. For normal (0, 0,
      // 1), distance 10 and a middle at z = 10.4, the centre lands at z = 10.
      poly.centre = mid - poly.normal * (poly.normal.Dot(mid) - poly.distance);
      for (std::uint32_t i = 0; i < n; ++i)
        poly.radius =
            std::max(poly.radius, VectorDist(poly.centre, poly.vertices[i]));
    }
  }
  if (stream.ErrorStatus() || !stream.Finished()) {
    Unload();
    return false;
  }
  polys_ = polys;
  count_ = count;
  return true;
}

bool CWorldBlockerData::SweepBox(const QVVector &start, const QVVector &end,
                                 const QVVector &halfExtents,
                                 const SweepShape &shape, float &fraction,
                                 QVVector &normal) {
  const QVVector motion = end - start;
  const float length = motion.Mag();
  if (length < kMinSweepLength)
    return false;
  const QVVector mid = (start + end) * 0.5f;
  // A ball of this size around the midpoint encloses the box along the whole motion. Half extents
  // (3, 4, 0) and a length of 20 give 5 + 10 = 15.
  const float reach = halfExtents.Mag() + length * 0.5f;
  candidates_.clear();
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (polys_[i].EstimateDistance(mid) <= reach)
      candidates_.push_back(&polys_[i]);
  }
  float best = 1.0f;
  QVVector bestNormal;
  bool found = false;
  for (const BlockerPoly *poly : candidates_) {
    // Only motion against the normal can be blocked; moving along the plane or out through its
    // back is let pass. Scaling by length makes the limit depend on direction, not on how far the
    // sweep goes.
    if (motion.Dot(poly->normal) >= -kFacingMotion * length ||
        poly->vertexCount == 0)
      continue;
    temp_.Prepare(poly->vertexCount);
    for (std::uint32_t i = 0; i < poly->vertexCount; ++i)
      temp_.Vertices()[i] = poly->vertices[i];
    temp_.Normal() = poly->normal;
    WorldPoly &wp = temp_.Poly();
    wp.centre = poly->centre;
    wp.radius = poly->radius;
    wp.distance = poly->distance;
    const QVPlane plane{poly->normal, poly->distance};
    float cache = kSupportNotComputed;
    const int fromClass = ClassifyPlaneAgainstShape(shape, plane, start, cache);
    const int toClass = ClassifyPlaneAgainstShape(shape, plane, end, cache);
    // A shape that starts behind the plane is not stopped, and one in front at both ends cannot
    // have reached it. Touching at both ends still needs the exact test, because the plane is
    // endless and the polygon may be met only later in the motion.
    const bool crosses = fromClass != kPlaneBehind && fromClass != toClass;
    const bool bothTouching =
        fromClass == kPlaneTouching && toClass == kPlaneTouching;
    if (!crosses && !bothTouching)
      continue;
    SweepResult result;
    SweepShapeAgainstPolygon(shape, wp, start, motion, cache, result);
    // With best starting at 1, a hit at the very end of the motion is not reported, and of equal
    // hits the first polygon's normal is kept.
    if (!result.hit || result.fraction >= best)
      continue;
    best = result.fraction;
    bestNormal = result.normal;
    found = true;
    // No later candidate can be hit before the start, so the search ends here.
    if (best <= 0.0f) {
      fraction = 0.0f;
      normal = bestNormal;
      return true;
    }
  }
  if (!found)
    return false;
  fraction = best;
  normal = bestNormal;
  return true;
}
