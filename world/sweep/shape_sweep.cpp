/*
 * Computes how far an upright cylinder gets along a straight move before it meets a polygon or a
 * box, and builds transformed copies of polygons. The cylinder is reduced to its centre point, and
 * the obstacle is grown by the cylinder's size instead. A polygon sweep first finds when the shape
 * enters the plane; if the centre is then beyond an edge, the earliest contact over the edges
 * decides. A box sweep enters the grown box axis by axis and treats its vertical edges as rounded.
 * Both write to the caller's SweepResult when they lower its fraction, so one result can be passed
 * through many obstacles and ends with the nearest hit.
 */
#include "world/sweep/shape_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kEdgeMinLength = 0.001f;
constexpr float kLevelNormalY = 0.9999f;
constexpr float kUprightNormalY = 0.0001f;
constexpr float kEndCylinderSlack =
    0.001f; // each end cylinder is 2h + 0.002 tall
constexpr float kTiny = 1e-12f;
constexpr double kTinyD = 1e-12;
// Compared with squared lengths, so it stands for a level distance of 0.01.
constexpr float kCircleStill = 0.0001f;

QVVector CrossOf(const QVVector &a, const QVVector &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Times of [lo, hi], intersected into it, at which a + b t lies within
// [low, high].
struct Interval {
  double lo = 0.0;
  // The end is left open. Users that solve for a position along an edge set it to 1, and those
  // that solve for time rely on EarliestContact to refuse late contacts.
  double hi = std::numeric_limits<double>::max();
  bool Empty() const { return lo > hi; }
  void Within(double a, double b, double low, double high) {
    // Without a slope the value holds for all t or for none. The empty mark lo = 1, hi = 0
    // survives later calls, because they can only raise lo and lower hi.
    if (std::fabs(b) < kTinyD) {
      if (a < low || a > high)
        lo = 1.0, hi = 0.0;
      return;
    }
    // With a = -2, b = 4 and the range [0, 1], the times are 0.5 and 0.75. A negative b meets the
    // high bound first, hence the swap.
    double t0 = (low - a) / b;
    double t1 = (high - a) / b;
    if (t0 > t1)
      std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
  }
  // |p + t q|^2 <= r^2 in x-z.
  void WithinCircle(double px, double pz, double qx, double qz, double r) {
    const double qq = qx * qx + qz * qz;
    const double pq = px * qx + pz * qz;
    const double pp = px * px + pz * pz - r * r;
    // Without level motion the point stays where it is, either within the circle throughout or
    // outside it throughout.
    if (qq < kTinyD) {
      if (pp > 0.0)
        lo = 1.0, hi = 0.0;
      return;
    }
    // pq is half the linear coefficient of the quadratic, so the usual factors 4 and 2 drop out of
    // the discriminant and the roots.
    const double disc = pq * pq - qq * pp;
    if (disc < 0.0) {
      lo = 1.0, hi = 0.0;
      return;
    }
    const double root = std::sqrt(disc);
    lo = std::max(lo, (-pq - root) / qq);
    hi = std::min(hi, (-pq + root) / qq);
  }
};

// Edge arithmetic runs in doubles: nearly level edges divide by small
// heights.
struct DVec {
  double x, y, z;
  explicit DVec(const QVVector &v) : x(v.x), y(v.y), z(v.z) {}
  DVec(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  DVec operator+(const DVec &b) const { return {x + b.x, y + b.y, z + b.z}; }
  DVec operator-(const DVec &b) const { return {x - b.x, y - b.y, z - b.z}; }
  DVec operator*(double k) const { return {x * k, y * k, z * k}; }
  // Leaves out y: the cylinder's radius is measured on the level, its height apart from that.
  double DotXZ(const DVec &b) const { return x * b.x + z * b.z; }
  QVVector Float() const {
    return {static_cast<float>(x), static_cast<float>(y),
            static_cast<float>(z)};
  }
};

// The earliest contact over the parts of a Minkowski sum. Parts meeting at
// one time meet at a seam of the sum; the normal that faces the motion
// most is the one the motion runs into.
struct EarliestContact {
  // Must be set up with the latest time that still counts; a first offer has to be strictly
  // earlier than that to be found.
  float time;
  QVVector motion;
  QVVector normal;
  bool found = false;

  void Offer(float t, const QVVector &n) {
    constexpr float kSeam = 1e-5f;
    // Offers within 1e-5 of the held time compete by normal, not by order. The earlier of the two
    // times is kept even when the other part's normal wins.
    if (found && std::fabs(t - time) <= kSeam) {
      if (n.Dot(motion) < normal.Dot(motion))
        normal = n;
      time = std::min(time, t);
    } else if (t < time) {
      time = t;
      normal = n;
      found = true;
    }
  }
};

// How far a shape that starts inside an edge's sum must rise, sink or move
// level to leave it; false when it starts outside. D(s) = F - sE.
struct StartDepth {
  // Each is the distance to travel in that direction until the overlap ends.
  double up = 0.0;
  double down = 0.0;
  double level = 0.0;
};

// Solves for the position s along the edge, not for time: first the stretch within the radius,
// then the stretch within the half height. Both may exist without overlapping each other, so the
// level depth at the end settles the answer.
bool StartsInsideEdgeSum(const DVec &f, const DVec &de, double r, double h,
                         StartDepth &out) {
  Interval reach; // where the edge lies within the radius, level
  reach.hi = 1.0;
  reach.WithinCircle(f.x, f.z, -de.x, -de.z, r);
  if (reach.Empty())
    return false;
  const double y0 = f.y - reach.lo * de.y;
  const double y1 = f.y - reach.hi * de.y;
  const double yMin = std::min(y0, y1);
  const double yMax = std::max(y0, y1);
  if (yMin > h || yMax < -h)
    return false;
  Interval band; // where the edge lies within the half height
  band.hi = 1.0;
  band.Within(f.y, -de.y, -h, h);
  if (band.Empty())
    return false;
  const double cc = de.DotXZ(de);
  // The edge point nearest on the level, kept within the height band. A vertical edge has the same
  // level distance at any s, so the band's start will do and the division by zero is avoided.
  const double sNear =
      cc < kTinyD ? band.lo : std::clamp(f.DotXZ(de) / cc, band.lo, band.hi);
  const DVec rel = f - de * sNear;
  // With h = 1 and a level edge 0.9 below the centre, up is 0.1 and down is 1.9, so the shape
  // leaves upward.
  out.up = h - yMin;
  out.down = h + yMax;
  out.level = r - std::sqrt(rel.DotXZ(rel));
  return out.level >= 0.0;
}

// The mean of the vertices lies inside a convex polygon, which lets the polygon sweep turn edge
// normals outward whatever the winding.
QVVector PolyCentroid(const WorldPoly &poly) {
  QVVector sum;
  const std::uint32_t n = poly.GetVertexCount();
  for (std::uint32_t i = 0; i < n; ++i)
    sum += poly.Vertex(i);
  return n ? sum * (1.0f / static_cast<float>(n)) : sum;
}

} // namespace

// The bound radius is the half diagonal, the farthest a point of the cylinder lies from its
// centre: radius 3 and half height 4 give 5.
SweepShape SweepShape::Make(float radius, float halfHeight) {
  return {radius, halfHeight,
          std::sqrt(radius * radius + halfHeight * halfHeight)};
}

float SweepShape::Support(const QVVector &n) const {
  // c is the level part of the unit normal, so the square root below is |n.y|. Radius 3, half
  // height 4 and normal (0.6, 0.8, 0) give 0.8 * 4 + 0.6 * 3 = 5. The clamps keep a normal
  // slightly over unit length from giving the root a negative number.
  const float c = std::min(1.0f, std::sqrt(n.x * n.x + n.z * n.z));
  return std::sqrt(std::max(0.0f, 1.0f - c * c)) * halfHeight + c * radius;
}

// A cache value belongs to one normal and one shape; reset it to a negative number when either
// changes. A support is not negative, so the sign is free to mark an empty cache.
float SweepShape::CachedSupport(const QVVector &normal, float &cache) const {
  if (cache < 0.0f)
    cache = Support(normal);
  return cache;
}

QVPlane PlaneFromPoint(const QVVector &normal, const QVVector &point) {
  return {normal, normal.Dot(point)};
}

QVVector NormalizeVector(const QVVector &v) {
  QVVector out = v;
  return out.Normalize();
}

int ClassifyPlaneAgainstShape(const SweepShape &shape, const QVPlane &plane,
                              const QVVector &point, float &cache) {
  // The bounding sphere settles clear cases before the support is needed. With radius 3, half
  // height 4 and a level plane 4.5 below, the sphere (5) is undecided, but the support (4) puts
  // the shape in front.
  const float a = plane.normal.Dot(point) - plane.dist;
  if (a > shape.boundRadius)
    return kPlaneInFront;
  if (a < -shape.boundRadius)
    return kPlaneBehind;
  const float s = shape.CachedSupport(plane.normal, cache);
  if (a > s)
    return kPlaneInFront;
  if (a < -s)
    return kPlaneBehind;
  return kPlaneTouching;
}

// Solves |f + t d| = r for t, with f the start relative to the centre. For r = 1 at the origin and
// a path from x = -3 to x = 1, the roots are 0.5 and 1, so contact is at t = 0.5, x = -1.
bool SegmentAgainstCircle(const QVVector &c, float r, const QVVector &p0,
                          const QVVector &p1, SweepContact &out) {
  const float dx = p1.x - p0.x;
  const float dz = p1.z - p0.z;
  const float fx = p0.x - c.x;
  const float fz = p0.z - c.z;
  const float dd = dx * dx + dz * dz;
  const float ff = fx * fx + fz * fz;
  float t = 0.0f;
  // A path with almost no level motion, a vertical one included, would divide by nearly zero. It
  // counts as touching at time 0 if its start is within the circle.
  if (dd < kCircleStill) {
    if (ff > r * r)
      return false;
    out.time = 0.0f;
    out.point = p0;
    // A start almost on the axis has no outward direction to normalize.
    out.normal =
        ff < kCircleStill ? QVVector{} : NormalizeVector({fx, 0.0f, fz});
    out.distance = out.normal.Dot(p0);
    return true;
  }
  const float fd = fx * dx + fz * dz;
  const float disc = fd * fd - dd * (ff - r * r);
  if (disc < 0.0f)
    return false;
  if (disc == 0.0f) {
    t = -fd / dd;
    if (t < 0.0f)
      return false;
  } else {
    // The entry root; a start inside the circle touches at once.
    const float root = std::sqrt(disc);
    // The exit root lies before the start, so the circle is already behind the path.
    if ((-fd + root) / dd < 0.0f)
      return false;
    t = std::max(0.0f, (-fd - root) / dd);
  }
  // Contact exactly at the end of the path does not count.
  if (t >= 1.0f)
    return false;
  out.time = t;
  out.point = VectorLerp(p0, p1, t);
  out.normal = NormalizeVector({out.point.x - c.x, 0.0f, out.point.z - c.z});
  out.distance = out.normal.Dot(out.point);
  return true;
}

// Tries the side first, then the cap through which the path could still come in. The contact may
// have been written to even when the result is false, so callers must read it on success alone.
bool SweepShapeSideAgainstSegment(const QVVector &base, float height,
                                  float radius, const QVVector &p0,
                                  const QVVector &p1, SweepContact &out) {
  const float bottom = base.y;
  const float top = base.y + height;
  if (std::max(p0.y, p1.y) < bottom || std::min(p0.y, p1.y) > top)
    return false;
  if (!SegmentAgainstCircle(base, radius, p0, p1, out))
    return false;
  if (out.point.y >= bottom && out.point.y <= top)
    return true;
  const bool above = out.point.y > top;
  const float cap = above ? top : bottom;
  const float dy = p1.y - p0.y;
  // A level path outside the height range cannot reach a cap.
  if (std::fabs(dy) < kTiny)
    return false;
  const float t = (cap - p0.y) / dy;
  // Reaching the cap before entering the circle means passing outside the rim. A straight drop
  // from y = 4 to 0 onto a top at 2 enters the circle at time 0 and meets the cap at 0.5.
  if (t < out.time || t >= 1.0f)
    return false;
  const QVVector at = VectorLerp(p0, p1, t);
  const float ex = at.x - base.x;
  const float ez = at.z - base.z;
  if (ex * ex + ez * ez > radius * radius)
    return false;
  out.time = t;
  out.point = at;
  out.normal = {0.0f, above ? 1.0f : -1.0f, 0.0f};
  // The plane distance along the cap's normal: for the downward normal of the bottom, dot(normal,
  // point) is -bottom.
  out.distance = above ? cap : -cap;
  return true;
}

// On entry, time is the limit to beat; it and the normal are changed on success alone. The moving
// centre is tested as a point against the edge grown by the cylinder.
bool SweepShapeAgainstEdge(const SweepShape &shape,
                           const QVVector & /*planeNormal*/, const QVVector &p,
                           const QVVector &e, const QVVector &a,
                           const QVVector &v, float &time,
                           QVVector &contactNormal) {
  const float r = shape.radius;
  const float h = shape.halfHeight;
  StartDepth depth;
  if (StartsInsideEdgeSum(DVec(a) - DVec(p), DVec(e), r, h, depth) &&
      std::min(depth.up, depth.down) < depth.level) {
    // Overlapping the edge by a sliver of its bottom or top only (standing
    // on a step's nosing with the touch shape): it leaves the edge
    // vertically, so only a motion into that face meets it.
    const float ny = depth.up <= depth.down ? 1.0f : -1.0f;
    // Moving away from or along that face lets the shape slide off, and a limit of 0 leaves no
    // room for an earlier contact.
    if (v.y * ny >= 0.0f || time <= 0.0f)
      return false;
    time = 0.0f;
    contactNormal = {0.0f, ny, 0.0f};
    return true;
  }
  EarliestContact best{std::min(time, 1.0f), v, {}};
  const QVVector end = a + v;
  SweepContact contact;
  // A vertical edge grown by the cylinder is just a taller cylinder. The minimum finds its lower
  // end whichever way the edge runs.
  if (std::fabs(e.x) < kEdgeMinLength && std::fabs(e.z) < kEdgeMinLength) {
    const QVVector base{p.x, std::min(p.y, p.y + e.y) - h, p.z};
    if (SweepShapeSideAgainstSegment(base, std::fabs(e.y) + 2.0f * h, r, a, end,
                                     contact)) {
      best.Offer(contact.time, contact.normal);
    }
  } else {
    // The sum of the edge and the cylinder: end cylinders, the swept top
    // and bottom discs, and the swept side. With D = (A - P) + tV - sE
    // the shape touches where |D.y| <= h, |D.xz| <= r for some s in [0, 1].
    for (const QVVector &tip : {p, p + e}) {
      const QVVector base{tip.x, tip.y - h - kEndCylinderSlack, tip.z};
      if (SweepShapeSideAgainstSegment(
              base, 2.0f * h + 2.0f * kEndCylinderSlack, r, a, end, contact)) {
        best.Offer(contact.time, contact.normal);
      }
    }
    const DVec f = DVec(a) - DVec(p);
    const DVec dv(v);
    const DVec de(e);
    const double rr = r;
    // The upper and lower faces of the sum are where D.y equals +h or -h.
    for (const double yc : {static_cast<double>(h), -static_cast<double>(h)}) {
      const QVVector discNormal{0.0f, yc > 0.0 ? 1.0f : -1.0f, 0.0f};
      Interval span;
      const bool sloped = std::fabs(de.y) > kTinyD;
      if (sloped) {
        // Solving D.y = yc gives the edge position as s = s0 + s1 t. It must stay on the edge, and
        // the level offset at that position must stay within the radius.
        const double s0 = (f.y - yc) / de.y;
        const double s1 = dv.y / de.y;
        span.Within(s0, s1, 0.0, 1.0);
        span.WithinCircle(f.x - s0 * de.x, f.z - s0 * de.z, dv.x - s1 * de.x,
                          dv.z - s1 * de.z, rr);
      } else {
        if (std::fabs(dv.y) < kTinyD)
          continue;
        // A level edge meets the disc's height at a single moment: h = 1, f.y = 3 and dv.y = -4
        // give t = 0.5. The disc must cover some point of the edge just then.
        const double t = (yc - f.y) / dv.y;
        if (t < 0.0)
          continue;
        const DVec at = f + dv * t;
        const double sAt = std::clamp(at.DotXZ(de) / de.DotXZ(de), 0.0, 1.0);
        const DVec rel = at - de * sAt;
        if (rel.DotXZ(rel) > rr * rr)
          continue;
        span.lo = span.hi = t;
      }
      if (span.Empty())
        continue;
      // Met at the disc's rim, the sum's face there is the rim swept
      // along the edge.
      const double t = span.lo;
      const double sAt =
          sloped ? std::clamp((f.y - yc + t * dv.y) / de.y, 0.0, 1.0)
                 : std::clamp((f + dv * t).DotXZ(de) / de.DotXZ(de), 0.0, 1.0);
      const DVec rel = f + dv * t - de * sAt;
      const double flat = std::sqrt(rel.DotXZ(rel));
      QVVector normal = discNormal;
      // Contact within 0.1% of the radius counts as the rim. The face there contains both the
      // rim's tangent and the edge, so its normal is their cross product, turned outward.
      if (flat >= rr * 0.999 && flat > 0.0) {
        const QVVector tangent{static_cast<float>(-rel.z / flat), 0.0f,
                               static_cast<float>(rel.x / flat)};
        const QVVector seam = NormalizeVector(CrossOf(tangent, e));
        const QVVector toward{static_cast<float>(rel.x / flat), discNormal.y,
                              static_cast<float>(rel.z / flat)};
        // Where the tangent runs along the edge the two span no plane, and the disc's normal is
        // kept.
        if (seam.MagSqr() > 0.5f)
          normal = seam.Dot(toward) >= 0.0f ? seam : -seam;
      }
      best.Offer(static_cast<float>(t), normal);
    }
    const double cc = de.DotXZ(de);
    const double len = std::sqrt(cc);
    // The level unit vector across the edge. The length is not zero here, since nearly vertical
    // edges took the other branch.
    const DVec m{de.z / len, 0.0, -de.x / len};
    Interval span;
    const double mf = m.DotXZ(f);
    const double mv = m.DotXZ(dv);
    // m is perpendicular to the edge on the level, so s drops out and the distance from the edge's
    // line depends on time alone.
    span.Within(mf, mv, -rr, rr);
    const double s0 = f.DotXZ(de) / cc;
    const double s1 = dv.DotXZ(de) / cc;
    span.Within(s0, s1, 0.0, 1.0);
    // The height is checked at the edge point level with the centre, which is where the side face
    // touches.
    span.Within(f.y - s0 * de.y, dv.y - s1 * de.y, -h, h);
    if (!span.Empty()) {
      // The sign tells on which side of the edge the centre is at contact, and the normal points
      // to that side.
      const double side = mf + mv * span.lo;
      best.Offer(static_cast<float>(span.lo),
                 side >= 0.0 ? m.Float() : -m.Float());
    }
  }
  if (!best.found)
    return false;
  time = best.time;
  contactNormal = best.normal;
  return true;
}

void SweepShapeAgainstPolygon(const SweepShape &shape, const WorldPoly &poly,
                              const QVVector &start, const QVVector &motion,
                              float &cache, SweepResult &result) {
  const float vv = motion.MagSqr();
  if (vv <= 0.0f)
    return;
  const QVVector toCentre = poly.centre - start;
  // The closest point of the endless line through the move, not clamped to the move itself, so
  // this is merely a cheap early rejection.
  const QVVector nearest = start + motion * (toCentre.Dot(motion) / vv);
  const float reach = poly.radius + shape.boundRadius;
  if (VectorDistSqr(nearest, poly.centre) > reach * reach)
    return;

  const QVVector &n = *poly.normal;
  const float e0 = n.Dot(start) - poly.distance;
  // Polygons are one-sided: a centre that starts behind the plane ignores them.
  if (e0 < 0.0f)
    return;
  const float s = shape.CachedSupport(n, cache);
  const float k = n.Dot(motion);
  if (k == 0.0f)
    return;
  // The span during which the shape straddles the plane: e0 = 5, s = 1 and k = -8 give entry 0.5
  // and exit 0.75. A move away from the plane makes the exit negative and is dropped below.
  float entry = (e0 - s) / -k;
  const float exit = (e0 + s) / -k;
  if (entry >= result.fraction || exit < 0.0f)
    return;
  // A shape that already straddles the plane touches it at the start.
  entry = std::max(0.0f, entry);

  const QVVector q = start + motion * entry;
  const QVVector inside = PolyCentroid(poly);
  // On a level plane the whole disc lands at once, and on an upright one a whole line of the side
  // does, so no single rim point comes first.
  const bool levelOrUpright =
      std::fabs(n.y) >= kLevelNormalY || std::fabs(n.y) < kUprightNormalY;
  QVVector rim; // from the rim point that meets the plane first to the centre
  if (!levelOrUpright) {
    rim = NormalizeVector({n.x, 0.0f, n.z}) * shape.radius;
    rim.y = n.y > 0.0f ? shape.halfHeight : -shape.halfHeight;
  }
  // Entered beyond an edge: the first contact is on the boundary, the
  // earliest over every edge (the part of the shape on the plane can
  // cross into the face over an edge the centre is within).
  const std::uint32_t count = poly.GetVertexCount();
  bool beyondEdge = false;
  for (std::uint32_t i = 0; i < count && !beyondEdge; ++i) {
    // Edges run from the previous vertex, and index 0 closes the loop from the last one.
    const QVVector &from = poly.Vertex(i == 0 ? count - 1 : i - 1);
    const QVVector edge = poly.Vertex(i) - from;
    const bool shortEdge = std::fabs(edge.x) < kEdgeMinLength &&
                           std::fabs(edge.y) < kEdgeMinLength &&
                           std::fabs(edge.z) < kEdgeMinLength;
    if (shortEdge)
      continue;
    const bool vertical = std::fabs(edge.x) < kEdgeMinLength &&
                          std::fabs(edge.z) < kEdgeMinLength;
    // The boundary plane through the edge is tilted along the rim vector. Testing the centre
    // against it therefore gives the same answer as testing the rim point that touches the
    // polygon's plane.
    QVVector side =
        NormalizeVector(CrossOf(vertical || levelOrUpright ? n : rim, edge));
    if (side.Dot(inside - from) > 0.0f)
      side = -side;
    beyondEdge = side.Dot(q - from) > 0.0f;
  }
  float contact = entry;
  QVVector contactNormal = n;
  if (beyondEdge) {
    // An edge has to be met before the shape has left the polygon's plane, so the exit is the
    // starting limit. Each nearer edge contact then lowers it for the edges that follow.
    contact = exit;
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const QVVector &from = poly.Vertex(i == 0 ? count - 1 : i - 1);
      const QVVector edge = poly.Vertex(i) - from;
      float t = contact;
      QVVector edgeNormal;
      if (SweepShapeAgainstEdge(shape, n, from, edge, start, motion, t,
                                edgeNormal) &&
          t < contact) {
        contact = t;
        contactNormal = edgeNormal;
        found = true;
      }
    }
    if (!found)
      return;
  }
  // Contacts whose normal does not oppose the move are dropped, so the shape can slide along a
  // surface or leave it.
  if (contact >= result.fraction || contactNormal.Dot(motion) >= 0.0f)
    return;
  result.hit = 1;
  result.normal = contactNormal;
  // The distance and polyNormal describe the polygon's plane even when the contact normal came
  // from an edge.
  result.distance = poly.distance;
  result.polyNormal = n;
  result.fraction = std::max(0.0f, contact);
}

namespace {

float Axis(const QVVector &v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Beyond both the box's own x and z extents: where the grown box is rounded.
bool InCornerRegion(const QVVector &p, const QVVector &c, const QVVector &e) {
  // Here e holds the box's own half extents, not the grown ones.
  return std::fabs(p.x - c.x) > e.x && std::fabs(p.z - c.z) > e.z;
}

// The rounded vertical edge on the point's side of the box: a circle in x-z,
// accepted only while the segment is within the grown height.
bool CornerTest(const SweepShape &shape, const QVVector &c, const QVVector &e,
                const QVVector &p, const QVVector &b, SweepContact &out) {
  // The corner's y is left at 0 because the circle test works in x-z alone.
  const QVVector corner{p.x >= c.x ? c.x + e.x : c.x - e.x, 0.0f,
                        p.z >= c.z ? c.z + e.z : c.z - e.z};
  if (!SegmentAgainstCircle(corner, shape.radius, p, b, out))
    return false;
  return std::fabs(out.point.y - c.y) <= e.y + shape.halfHeight;
}

void TakeBoxHit(SweepResult &result, float fraction, const QVVector &normal,
                float distance) {
  // A tie keeps the hit found earlier.
  if (fraction >= result.fraction)
    return;
  result.hit = 1;
  result.fraction = fraction;
  result.normal = normal;
  result.distance = distance;
  result.polyNormal = normal;
}

} // namespace

// Finds when the centre crosses into the box grown by the shape, one axis at a time. The grown box
// has square corners where the true sum is round, so corner regions get a circle test of their
// own.
void SweepShapeAgainstBox(const SweepShape &shape, const QVVector &c,
                          const QVVector &e, const QVVector &a,
                          const QVVector &b, SweepResult &result) {
  const QVVector grown{e.x + shape.radius, e.y + shape.halfHeight,
                       e.z + shape.radius};
  const QVVector d = b - a;
  float entry[3];
  bool insideAll = true;
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = Axis(c, axis) - Axis(grown, axis);
    const float hi = Axis(c, axis) + Axis(grown, axis);
    const float p = Axis(a, axis);
    const float m = Axis(d, axis);
    // Stays -1 for an axis the start is already within, or one it is outside of without moving;
    // the range check further down rejects the latter.
    entry[axis] = -1.0f;
    if (p < lo || p > hi) {
      insideAll = false;
      if (m != 0.0f)
        entry[axis] = ((p < lo ? lo : hi) - p) / m;
    }
  }
  SweepContact contact;
  if (insideAll) {
    if (InCornerRegion(a, c, e)) {
      // In a corner region of the grown box: clear of the rounded edge
      // the shape may still run into it, whichever way it goes.
      const QVVector corner{a.x >= c.x ? c.x + e.x : c.x - e.x, 0.0f,
                            a.z >= c.z ? c.z + e.z : c.z - e.z};
      const float fx = a.x - corner.x;
      const float fz = a.z - corner.z;
      const bool clear = fx * fx + fz * fz > shape.radius * shape.radius;
      // An overlapping start that does not move toward the box's centre is left free to get out.
      if (!clear && (a - c).Dot(d) >= 0.0f)
        return;
      if (CornerTest(shape, c, e, a, b, contact)) {
        TakeBoxHit(result, contact.time, contact.normal, contact.distance);
      }
      return;
    }
    // As above. A zero move stops here too, so the direction normalized below is not zero.
    if ((a - c).Dot(d) >= 0.0f)
      return;
    // Inside the grown box no face was crossed, so the normal simply opposes the move and the
    // fraction is 0.
    const QVVector normal = NormalizeVector(-d);
    TakeBoxHit(result, 0.0f, normal, normal.Dot(a));
    return;
  }
  // The box is entered when the last axis is: with entries 0.2, 0.6 and -1, contact is at 0.6.
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (entry[i] > entry[axis])
      axis = i;
  }
  const float t = entry[axis];
  if (!(t > 0.0f && t < 1.0f))
    return;
  const QVVector at = a + d * t;
  for (int i = 0; i < 3; ++i) {
    // The contact axis is skipped, since rounding could place the point just outside the face it
    // lies on.
    if (i != axis && std::fabs(Axis(at, i) - Axis(c, i)) > Axis(grown, i))
      return;
  }
  if (InCornerRegion(at, c, e)) {
    // The grown box's corner columns are rounded: a flat top or bottom
    // entry there counts only over the quarter disc.
    const bool overDisc = axis == 1 && CornerTest(shape, c, e, at, at, contact);
    if (!overDisc) {
      if (CornerTest(shape, c, e, at, b, contact)) {
        // The corner's time covers just the rest of the path from the entry point, so it is scaled
        // back: t = 0.4 and a corner time of 0.5 give 0.4 + 0.6 * 0.5 = 0.7.
        TakeBoxHit(result, t + (1.0f - t) * contact.time, contact.normal,
                   contact.distance);
      }
      return;
    }
  }
  const float sign = Axis(at, axis) >= Axis(c, axis) ? 1.0f : -1.0f;
  QVVector normal;
  (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = sign;
  // The distance is that of the box's own face, not the grown one. With centre 10 and half extent
  // 2, the low side has normal -1 and distance -8, the plane at 8.
  TakeBoxHit(result, t, normal, sign * Axis(c, axis) + Axis(e, axis));
}

// The polygon's vertex and normal pointers lead into this same buffer, so a plain copy of the
// buffer would still point into the first one.
bool SweepPolyBuffer::Prepare(std::uint32_t count) {
  if (count > kSweepPolyMaxVertices)
    return false;
  WorldPoly &poly = Poly();
  poly = WorldPoly{};
  poly.countAndIndex = count;
  poly.normal = &normal_;
  const QVVector **refs = poly.Vertices();
  for (std::uint32_t i = 0; i < count; ++i)
    refs[i] = &vertices_[i];
  return true;
}

void TransformPolygon(const QVMatrix34 &m, const WorldPoly &poly,
                      SweepPolyBuffer &out) {
  const std::uint32_t count = poly.GetVertexCount();
  out.Prepare(count);
  WorldPoly &to = out.Poly();
  // Replaces the bare count that Prepare stored with the source's whole field.
  to.countAndIndex = poly.countAndIndex;
  to.textureFlags = poly.textureFlags;
  to.occlusionIndex = poly.occlusionIndex;
  to.flags = poly.flags;
  for (std::uint32_t i = 0; i < count; ++i)
    out.Vertices()[i] = m.Apply(poly.Vertex(i));
  to.centre = m.Apply(poly.centre);
  // Keeping the radius assumes that the matrix does not scale.
  to.radius = poly.radius;
  out.Normal() = m.Apply3x3(*poly.normal);
  // The centre may lie off the plane, so its offset is carried over. With an upward normal,
  // distance 5 and centre height 4.5, the offset is 0.5, and a centre moved to height 10 gives
  // 10.5.
  to.distance = out.Normal().Dot(to.centre) +
                (poly.distance - poly.normal->Dot(poly.centre));
}
