// The shape swept through a world model's BSP, and objects by their kind.
#include <algorithm>
#include <cmath>
#include <vector>

#include "world/sweep/shape_sweep.h"
#include "world/bsp/world_model_object.h"

namespace {

// Sweeps a shape from a to b and leaves the contact in a SweepResult. SweepShapeAgainstObject
// clears the result, then either tests one box or walks a world model's BSP. The walk sorts the
// shape against the planes in the model's own space but tests polygons in world space, with the
// same a and motion the caller gave. Every polygon test starts from the result the earlier ones
// left.
constexpr float kFacingMotion = 0.0001f;
constexpr float kOnFrontSide = -0.001f;

bool IsLeaf(const WorldBspNode *node) {
  return !node || node->leafFlags != kLeafNone || !node->poly;
}

// Only exact values count. In a matrix of pure rotation and translation, ones at m[0] and m[5]
// force the other rotation terms.
bool IsIdentity(const QVMatrix34 &m) {
  return m.m[0] == 1.0f && m.m[5] == 1.0f && m.m[3] == 0.0f && m.m[7] == 0.0f &&
         m.m[11] == 0.0f;
}

// Whether the new contact replaces the one before it.
bool KeepNewContact(const SweepResult &before, const SweepResult &now,
                    const QVVector &direction) {
  if (!before.hit)
    return true;
  // Within the keep span the normal more opposed to the motion wins: moving along (1,0,0), a
  // normal of (-1,0,0) scores -1 and beats (-0.6,0.8,0) at -0.6. On a tie the old contact stays.
  if (now.fraction <= before.fraction - kSweepContactKeepSpan)
    return true;
  return now.normal.Dot(direction) < before.normal.Dot(direction);
}

} // namespace

void SweepShapeAgainstWorldModel(const SweepShape &shape,
                                 const CWorldModelObject &model,
                                 const QVVector &a, const QVVector &b,
                                 SweepResult &result) {
  if (!model.bsp || !model.bsp->root)
    return;
  const bool identity = IsIdentity(model.objectToWorld);
  const QVVector localA = identity ? a : model.worldToObject.Apply(a);
  const QVVector localB = identity ? b : model.worldToObject.Apply(b);
  const QVVector motion = b - a;
  const QVVector localMotion = localB - localA;
  const float length = localMotion.Mag();
  const QVVector direction = NormalizeVector(motion);
  const QVVector mid = (localA + localB) * 0.5f;
  // A sphere about the midpoint covers the whole sweep: ends 10 apart and a bound radius of 3 give
  // 8, so a plane 9 away needs only one child walked.
  const float radius = length * 0.5f + shape.boundRadius;

  // Shared by every call: sweeps never call back, so nothing re-enters.
  static std::vector<const WorldBspNode *> pending;
  pending.clear();
  static SweepPolyBuffer worldPoly;
  const WorldBspNode *node = model.bsp->root;
  while (true) {
    if (IsLeaf(node)) {
      if (pending.empty())
        break;
      node = pending.back();
      pending.pop_back();
      continue;
    }
    const WorldPoly &poly = *node->poly;
    const QVPlane plane{*poly.normal, poly.distance};
    const float s = plane.normal.Dot(mid) - plane.dist;
    if (s > radius) {
      node = node->front;
      continue;
    }
    if (s < -radius) {
      node = node->back;
      continue;
    }
    float cache = kSupportNotComputed;
    const int classA = ClassifyPlaneAgainstShape(shape, plane, localA, cache);
    const int classB = ClassifyPlaneAgainstShape(shape, plane, localB, cache);
    // A half-space is convex, so a shape wholly on one side at both ends stays there all the way
    // between.
    if (classA == classB && classA != kPlaneTouching) {
      node = classA == kPlaneInFront ? node->front : node->back;
      continue;
    }
    // The limit scales with the move: over a length of 100 the motion must go more than 0.01
    // against a unit normal, so sliding along a face makes no contact.
    const bool intoFace =
        localMotion.Dot(plane.normal) < -kFacingMotion * length;
    if ((poly.flags & kPolyFlagBoxCollision) && intoFace &&
        classA != kPlaneBehind) {
      const WorldPoly *swept = &poly;
      if (!identity) {
        TransformPolygon(model.objectToWorld, poly, worldPoly);
        swept = &worldPoly.Poly();
      }
      const SweepResult before = result;
      // Reopens the window just past the best contact, so a squarer face there can still be found;
      // hit is zeroed to show whether this polygon was met.
      result.fraction = std::min(1.0f, result.fraction + kSweepContactKeepSpan);
      result.hit = 0;
      float polyCache = kSupportNotComputed;
      SweepShapeAgainstPolygon(shape, *swept, a, motion, polyCache, result);
      if (result.hit && KeepNewContact(before, result, direction)) {
        result.node = node;
        // A squarer face met a little later gives the normal, never the
        // time: stopping there would leave the shape inside the face met
        // first (by up to the keep span of a long move).
        if (before.hit)
          result.fraction = std::min(result.fraction, before.fraction);
      } else {
        // The old normal stays, yet a slightly earlier time is still taken over.
        const float met = result.hit ? result.fraction : before.fraction;
        result = before;
        result.fraction = std::min(result.fraction, met);
      }
    }
    // The start's side is walked first and the other waits on the stack. A start less than 0.001
    // behind the plane counts as in front.
    const bool aInFront = plane.normal.Dot(localA) - plane.dist > kOnFrontSide;
    const WorldBspNode *other = aInFront ? node->back : node->front;
    if (!IsLeaf(other))
      pending.push_back(other);
    node = aInFront ? node->front : node->back;
  }
  if (result.hit && result.node)
    result.object = const_cast<CWorldModelObject *>(&model);
}

void SweepShapeAgainstObject(const SweepShape &shape, CQVObject &object,
                             const QVVector &a, const QVVector &b,
                             SweepResult &result) {
  result.Clear();
  if (a == b)
    return;
  const ObjectType type = object.GetType();
  const bool modelKind =
      type == OBJTYPE_WORLDMODEL || type == OBJTYPE_CONTAINER;
  if (modelKind && !(object.flags & kObjectFlagSweepAsBox)) {
    SweepShapeAgainstWorldModel(shape, static_cast<CWorldModelObject &>(object),
                                a, b, result);
  } else {
    SweepShapeAgainstBox(shape, object.pos, object.dims, a, b, result);
  }
  if (result.hit)
    result.object = &object;
}
