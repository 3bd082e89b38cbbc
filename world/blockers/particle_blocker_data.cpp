/*
 * Reads a section of polygons into memory and answers box queries over them. A load first empties
 * the set, adds each polygon with its bounds and upright edge planes, and empties it again on
 * failure. FindInBox yields indices into that set, which GetBlocker turns into planes; both hold
 * only until the next Load or Unload.
 */
#include "world/blockers/particle_blocker_data.h"

#include <utility>

#include "core/base/random.h"
#include "files/streams/section_stream.h"
#include "world/physics/physics_units.h"

namespace {

// 64 bits wide, so a product with a 32-bit count from the stream cannot wrap.
constexpr std::uint64_t kRecordHeadBytes = 12 + 4 + 4;
constexpr std::uint64_t kVertexBytes = 12;
constexpr std::uint64_t kTrailingBytes = 4;
constexpr std::uint32_t kWindingVertices = 3;

// Each plane stands upright through the edge from the previous vertex to v[i]. The turn of the
// first three vertices in x and z picks the sign that points a convex polygon's normals outwards:
// for (0,0), (1,0), (1,1) the test is 0 < 1, so the edge a-b flips from (0,0,1) to (0,0,-1), away
// from c.
void BuildEdgePlanes(ParticleBlockerPoly &poly) {
  const std::vector<QVVector> &v = poly.vertices;
  const QVVector &a = v[0];
  const QVVector &b = v[1];
  const QVVector &c = v[2];
  const bool flip = (b.x - c.x) * (a.z - b.z) < (b.z - c.z) * (a.x - b.x);
  const std::size_t n = v.size();
  poly.edgePlanes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const QVVector &p = v[i == 0 ? n - 1 : i - 1];
    QVPlane plane{{p.z - v[i].z, 0.0f, v[i].x - p.x}, 0.0f};
    plane.dist = plane.normal.x * p.x + plane.normal.z * p.z;
    if (flip) {
      plane.normal = -plane.normal;
      plane.dist = -plane.dist;
    }
    poly.edgePlanes[i] = plane;
  }
}

} // namespace

bool CWorldParticleBlockerData::Load(IInStream &source) {
  Unload();
  CSectionStream stream(source);
  std::uint32_t count = 0;
  // Each count sizes memory only once the section is known to hold what it
  // counts; the trailing word is part of the section too.
  if (stream.Read(&count, 4) != QV_OK ||
      !stream.Require(count * kRecordHeadBytes + kTrailingBytes))
    return false;
  blockers_.reserve(count);
  CRandom shuffle(kParticleBlockerShuffleSeed);
  for (std::uint32_t k = 0; k < count; ++k) {
    QVOwned<ParticleBlockerPoly> poly = qv_MakeOwned<ParticleBlockerPoly>();
    float d = 0.0f;
    std::uint32_t n = 0;
    // With count 2, k 0 and n 4 the section must still hold 20 + 48 + 4 = 72 bytes.
    if (!poly || stream.Read(&poly->normal, 12) != QV_OK ||
        stream.Read(&d, 4) != QV_OK || stream.Read(&n, 4) != QV_OK ||
        !stream.Require((count - 1 - k) * kRecordHeadBytes +
                        n * kVertexBytes + kTrailingBytes)) {
      Unload();
      return false;
    }
    poly->distance = -d;
    poly->vertexCount = n;
    poly->vertices.resize(n);
    // Bounds and edge planes of a value that is no number would never meet
    // a box.
    bool finite = IsFinite(poly->normal) && IsFinite(d);
    for (std::uint32_t i = 0; i < n; ++i) {
      QVVector &v = poly->vertices[i];
      stream.Read(&v, 12);
      finite = finite && IsFinite(v);
      if (i == 0)
        poly->boundsMin = poly->boundsMax = v;
      VectorMinInto(poly->boundsMin, v);
      VectorMaxInto(poly->boundsMax, v);
    }
    // Tested before short records are dropped, so a bad number in one of those also fails the
    // load.
    if (!finite) {
      Unload();
      return false;
    }
    if (n < kWindingVertices)
      continue;
    BuildEdgePlanes(*poly);
    // One generator serves the whole load, so a polygon's order depends on the vertex counts
    // before it. Afterwards edgePlanes[i] need not belong to the edge ending at vertices[i].
    for (std::uint32_t i = n - 1; i > 0; --i)
      std::swap(poly->edgePlanes[i],
                poly->edgePlanes[shuffle.NextBelow(i + 1)]);
    blockers_.push_back(std::move(poly));
  }
  std::uint32_t unused = 0;
  stream.Read(&unused, 4);
  if (stream.ErrorStatus() || !stream.Finished()) {
    Unload();
    return false;
  }
  return true;
}

// The array needs room for every match, at most GetCount().
bool CWorldParticleBlockerData::FindInBox(const QVVector &c, const QVVector &e,
                                          std::uint32_t *indices,
                                          std::uint32_t &count) {
  count = 0;
  for (std::uint32_t i = 0; i < blockers_.size(); ++i) {
    const ParticleBlockerPoly &b = *blockers_[i];
    const bool meets =
        c.x - e.x <= b.boundsMax.x && b.boundsMin.x <= c.x + e.x &&
        c.y - e.y <= b.boundsMax.y && b.boundsMin.y <= c.y + e.y &&
        c.z - e.z <= b.boundsMax.z && b.boundsMin.z <= c.z + e.z;
    if (!meets)
      continue;
    if (indices)
      indices[count] = i;
    ++count;
  }
  return true;
}

// On success edgePlanes points at vertexCount planes inside the stored polygon; a bad index leaves
// the outputs untouched.
bool CWorldParticleBlockerData::GetBlocker(std::uint32_t index, QVPlane &plane,
                                           std::uint32_t &vertexCount,
                                           const QVPlane *&edgePlanes) {
  if (index >= blockers_.size())
    return false;
  const ParticleBlockerPoly &b = *blockers_[index];
  plane = {b.normal, b.distance};
  vertexCount = b.vertexCount;
  edgePlanes = b.edgePlanes.data();
  return true;
}
