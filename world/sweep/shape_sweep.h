// Sweeps of the upright cylinder that character moves use: how far along a
// straight move it gets before it touches a plane, polygon, box or world
// model. Every sweep only lowers the fraction it is given.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "world/bsp/world_bsp.h"

class CQVObject;

// Polygons of the temporary buffers hold at most what a WorldPoly can count.
inline constexpr std::uint32_t kSweepPolyMaxVertices = 255;
inline constexpr float kSupportNotComputed = -1.0f;

struct SweepShape {
  float radius = 0.0f;
  float halfHeight = 0.0f;
  float boundRadius = 0.0f;

  static SweepShape Make(float radius, float halfHeight);
  // Reach of the shape along a unit normal.
  float Support(const QVVector &normal) const;
  // The support through a per-plane cache (negative = not yet computed).
  float CachedSupport(const QVVector &normal, float &cache) const;
};

struct SweepResult {
  float fraction = 1.0f;
  QVVector normal;
  float distance = 0.0f;
  CQVObject *object = nullptr;
  const WorldBspNode *node = nullptr;
  QVVector polyNormal;
  std::uint8_t hit = 0;

  void Clear() { *this = SweepResult{}; }
};

// A contact of the x-z circle and cap tests: time along the segment, the
// plane there, and the point.
struct SweepContact {
  float time = 0.0f;
  QVVector normal;
  float distance = 0.0f;
  QVVector point;
};

inline constexpr int kPlaneBehind = 0;
inline constexpr int kPlaneInFront = 1;
inline constexpr int kPlaneTouching = 2;

int ClassifyPlaneAgainstShape(const SweepShape &shape, const QVPlane &plane,
                              const QVVector &point, float &cache);
void SweepShapeAgainstPolygon(const SweepShape &shape, const WorldPoly &poly,
                              const QVVector &start, const QVVector &motion,
                              float &cache, SweepResult &result);
// Earliest time below `time` at which the shape touches the edge from P
// along E; false when it never does.
bool SweepShapeAgainstEdge(const SweepShape &shape, const QVVector &planeNormal,
                           const QVVector &edgeStart, const QVVector &edge,
                           const QVVector &start, const QVVector &motion,
                           float &time, QVVector &contactNormal);
// The segment against a circle of the given radius, in x-z only.
bool SegmentAgainstCircle(const QVVector &centre, float radius,
                          const QVVector &p0, const QVVector &p1,
                          SweepContact &out);
// The segment against an upright cylinder whose axis stands at `base`
// (x, z; y is its bottom) with the given height.
bool SweepShapeSideAgainstSegment(const QVVector &base, float height,
                                  float radius, const QVVector &p0,
                                  const QVVector &p1, SweepContact &out);
void SweepShapeAgainstBox(const SweepShape &shape, const QVVector &centre,
                          const QVVector &halfExtents, const QVVector &a,
                          const QVVector &b, SweepResult &result);

// The polygon taken through a 3x4 matrix into a buffer of its own.
class SweepPolyBuffer {
public:
  WorldPoly &Poly() { return *reinterpret_cast<WorldPoly *>(storage_); }
  QVVector *Vertices() { return vertices_; }
  QVVector &Normal() { return normal_; }
  // Fills the buffer as a polygon of `count` vertices (vertices set by the
  // caller); false above the limit.
  bool Prepare(std::uint32_t count);

private:
  alignas(WorldPoly) unsigned char storage_[WorldPoly::BlockSize(
      kSweepPolyMaxVertices)] = {};
  QVVector vertices_[kSweepPolyMaxVertices];
  QVVector normal_;
};
void TransformPolygon(const QVMatrix34 &matrix, const WorldPoly &poly,
                      SweepPolyBuffer &out);

QVPlane PlaneFromPoint(const QVVector &normal, const QVVector &point);
QVVector NormalizeVector(const QVVector &v);

class CWorldModelObject;
// A world model or container with this flag is swept as its box.
inline constexpr std::uint32_t kObjectFlagSweepAsBox = 0x40;
// Contacts of a world model closer than this in fraction are told apart by
// how squarely they face the move.
inline constexpr float kSweepContactKeepSpan = 0.01f;

void SweepShapeAgainstWorldModel(const SweepShape &shape,
                                 const CWorldModelObject &model,
                                 const QVVector &a, const QVVector &b,
                                 SweepResult &result);
void SweepShapeAgainstObject(const SweepShape &shape, CQVObject &object,
                             const QVVector &a, const QVVector &b,
                             SweepResult &result);
