/*
 * Sweeps an upright cylinder against polygons, boxes, edges, BSP models and objects, and checks
 * the fraction of the motion at first contact and the normal met there. Fixed cases come first,
 * with answers that can be worked out by hand; seeded random cases follow, judged by a separate
 * oracle. Small helpers start a sweep from a fresh result and support cache, because both carry
 * state from one call to the next. Polygon and edge sweeps take a start and a motion, while box,
 * model and object sweeps take a start and an end, so the same pair of vectors means different
 * things to the two groups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/random.h"
#include "tests/world/support/bsp_test_support.h"
#include "tests/world/support/sweep_oracle.h"
#include "world/sweep/shape_sweep.h"
#include "world/bsp/world_model_object.h"

namespace {

// A polygon in a buffer of its own, its sphere fitted to its vertices.
struct TestPoly {
  // Holds the polygon that Poly() refers to, so a TestPoly must outlive the references taken from
  // it.
  SweepPolyBuffer buffer;

  // Needs at least one vertex, for the mean and for the plane distance. The normal is taken as
  // given, not worked out from the winding: the ring in Floor turns with its normal, the wall in
  // the closed-form test against it.
  TestPoly(const QVVector &normal, const std::vector<QVVector> &vertices) {
    buffer.Prepare(static_cast<std::uint32_t>(vertices.size()));
    QVVector sum;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      buffer.Vertices()[i] = vertices[i];
      sum += vertices[i];
    }
    WorldPoly &poly = buffer.Poly();
    poly.flags = kPolyFlagBoxCollision;
    buffer.Normal() = normal;
    // The mean of the vertices, not the centre of the smallest enclosing sphere; the radius then
    // reaches out to the farthest vertex, so the sphere still holds the whole polygon.
    poly.centre = sum * (1.0f / static_cast<float>(vertices.size()));
    for (const QVVector &v : vertices)
      poly.radius = std::max(poly.radius, VectorDist(v, poly.centre));
    // One vertex is enough because the ring is flat. A wall at x = 100 facing -x gets -1 * 100 =
    // -100.
    poly.distance = normal.Dot(vertices[0]);
  }
  const WorldPoly &Poly() { return buffer.Poly(); }
};

// Sweeps from a by the motion v; v is not an end point.
SweepResult SweepPoly(const SweepShape &shape, TestPoly &poly,
                      const QVVector &a, const QVVector &v) {
  SweepResult result;
  // A cached support belongs to one shape and one plane normal, so it starts out as not computed
  // for this polygon.
  float cache = kSupportNotComputed;
  SweepShapeAgainstPolygon(shape, poly.Poly(), a, v, cache, result);
  return result;
}

// A square facing up at height y, reaching half to each side of the y axis.
TestPoly Floor(float y = 0.0f, float half = 500.0f) {
  return TestPoly(
      {0, 1, 0},
      {{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}});
}

// Radius 10 and half height 20; the worked numbers in the tests below rest on these two.
const SweepShape kShape = SweepShape::Make(10.0f, 20.0f);

// The support is the cylinder's reach from its centre along a normal: half height times the
// normal's vertical part plus radius times its level part. For (c, c, 0) with c = 0.7071 that is
// 14.14 + 7.07 = 21.21.
TEST(ShapeSweep, SupportIsCachedPerPlaneAndMatchesTheCylinder) {
  float cache = kSupportNotComputed;
  EXPECT_FLOAT_EQ(kShape.CachedSupport({0, 1, 0}, cache), 20.0f);
  EXPECT_FLOAT_EQ(cache, 20.0f);
  // The level normal would give 10, but the filled cache returns the 20 of the earlier normal. A
  // caller therefore has to reset the cache whenever the plane changes.
  EXPECT_FLOAT_EQ(kShape.CachedSupport({1, 0, 0}, cache),
                  20.0f); // the cache answers
  EXPECT_FLOAT_EQ(kShape.Support({1, 0, 0}), 10.0f);
  const float c = std::sqrt(0.5f);
  EXPECT_NEAR(kShape.Support({c, c, 0}), c * 20.0f + c * 10.0f, 1e-4f);
  // The distance from centre to rim: 10 * 10 + 20 * 20 = 500 under the root.
  EXPECT_FLOAT_EQ(kShape.boundRadius, std::sqrt(500.0f));

  struct Case {
    float height;
    int expected;
  };
  // The plane is y = 0 and the support 20, so heights beyond 20 on either side are clear and those
  // between touch: 21 is in front, 15 and -19 touch, -21 is behind.
  for (const Case &k : {Case{30, kPlaneInFront}, Case{21, kPlaneInFront},
                        Case{15, kPlaneTouching}, Case{-19, kPlaneTouching},
                        Case{-21, kPlaneBehind}, Case{-40, kPlaneBehind}}) {
    float planeCache = kSupportNotComputed;
    EXPECT_EQ(ClassifyPlaneAgainstShape(kShape, {{0, 1, 0}, 0},
                                        {3, k.height, 4}, planeCache),
              k.expected)
        << k.height;
  }
}

// Each fraction is the gap between surface and shape over the length of the motion.
TEST(ShapeSweep, ClosedFormsAgainstAFloorAndAWall) {
  TestPoly floor = Floor();
  const SweepResult down = SweepPoly(kShape, floor, {0, 50, 0}, {0, -100, 0});
  ASSERT_TRUE(down.hit);
  // The bottom starts at 50 - 20 = 30 above the floor and the motion is 100 long: 30 / 100.
  EXPECT_NEAR(down.fraction, 0.3f, 1e-5f);
  EXPECT_EQ(down.normal, QVVector(0, 1, 0));

  TestPoly wall(
      {-1, 0, 0},
      {{100, -500, -500}, {100, 500, -500}, {100, 500, 500}, {100, -500, 500}});
  const SweepResult across = SweepPoly(kShape, wall, {0, 0, 0}, {200, 0, 0});
  ASSERT_TRUE(across.hit);
  // The leading side starts at x = 10 and has 90 to go to the wall, out of 200: 0.45.
  EXPECT_NEAR(across.fraction, 0.45f, 1e-5f);
  EXPECT_EQ(across.normal, QVVector(-1, 0, 0));
  EXPECT_FLOAT_EQ(across.distance, -100.0f);
}

// None of these motions runs against the floor's normal: along it they measure 0, 100 and 100.
// That alone rules out a hit, even for the first start, whose bottom is already 10 below the
// floor.
TEST(ShapeSweep, ParallelMotionAndStartsBehindNeverHit) {
  TestPoly floor = Floor();
  // Overlapping the floor already, moving along it.
  EXPECT_FALSE(SweepPoly(kShape, floor, {0, 10, 0}, {100, 0, 30}).hit);
  // From below the plane, through it.
  EXPECT_FALSE(SweepPoly(kShape, floor, {0, -50, 0}, {0, 100, 0}).hit);
  // Moving away.
  EXPECT_FALSE(SweepPoly(kShape, floor, {0, 50, 0}, {0, 100, 0}).hit);
}

// The floor would be met at 0.3, later than the 0.2 already held, so the result stays untouched.
// This lets one result pass through many polygons and end with the nearest contact.
TEST(ShapeSweep, ASweepOnlyLowersTheFractionItIsGiven) {
  TestPoly floor = Floor();
  SweepResult result;
  result.fraction = 0.2f;
  float cache = kSupportNotComputed;
  SweepShapeAgainstPolygon(kShape, floor.Poly(), {0, 50, 0}, {0, -100, 0},
                           cache, result);
  EXPECT_FALSE(result.hit);
  EXPECT_FLOAT_EQ(result.fraction, 0.2f);
}

TEST(ShapeSweep, CrossingAFloorEdgeWhileStraddlingItHits) {
  // Beyond the edge when the bottom reaches the floor's height, but the
  // side then runs into the edge.
  TestPoly floor =
      TestPoly({0, 1, 0}, {{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}});
  // The bottom starts 5 above the floor and reaches it at 5 / 30 of the motion, with the centre at
  // x = -40, too far out to touch. The side meets the edge at x = 0 when the centre is at x = -10,
  // after 40 of 60. The centre is then at y = 5, so the cylinder spans -15 to 25 and covers the
  // edge's height.
  const SweepResult r = SweepPoly(kShape, floor, {-50, 25, 50}, {60, -30, 0});
  ASSERT_TRUE(r.hit);
  EXPECT_NEAR(r.fraction, 40.0f / 60.0f, 1e-4f);
  EXPECT_EQ(r.normal, QVVector(-1, 0, 0));
}

// A shape overlapping an edge by a sliver of its bottom or top (the touch
// shape, 0.1 lower than the character, on a step's nosing) leaves it
// vertically: only a motion into that sliver meets the edge. One overlapping
// the edge by a sliver of its side still meets it.
TEST(ShapeSweep, AStartOverlappingAnEdgeMeetsItOnlyAcrossTheShallowerSide) {
  // A riser facing -x, 18 high, its top edge the nosing of a step.
  TestPoly riser(
      {-1, 0, 0},
      {{100, 0, -500}, {100, 18, -500}, {100, 18, 500}, {100, 0, 500}});
  // An overhang's front face, from 60 up, its bottom edge a lintel.
  TestPoly lintel(
      {-1, 0, 0},
      {{100, 60, -500}, {100, 200, -500}, {100, 200, 500}, {100, 60, 500}});
  // Puts the bottom at 17.9, a sliver of 0.1 below the nosing at 18.
  const float standY = 18.0f + kShape.halfHeight - 0.1f;
  // Puts the top at 60.1, a sliver of 0.1 above the lintel at 60.
  const float underY = 60.0f - kShape.halfHeight + 0.1f;
  struct Case {
    const char *what;
    TestPoly *poly;
    QVVector from;
    QVVector motion;
    bool hits;
    QVVector normal;
  };
  // At x = 95 the side reaches 5 past the edge at x = 100 while the overlap in height is 0.1, so
  // the shape is pushed out vertically and level motion is free. At x = 90.1 it is the side that
  // overlaps by 0.1 and the height by 12 or 20, so the push is along -x and motion in +x is
  // stopped.
  const Case cases[] = {
      {"walking on over the nosing", &riser, {95, standY, 0}, {5, 0, 0}, false, {}},
      {"walking back off it", &riser, {95, standY, 0}, {-5, 0, 0}, false, {}},
      {"pressing down on it", &riser, {95, standY, 0}, {2, -1, 0}, true, {0, 1, 0}},
      {"walking under the lintel", &lintel, {95, underY, 0}, {5, 0, 0}, false, {}},
      {"rising into it", &lintel, {95, underY, 0}, {1, 2, 0}, true, {0, -1, 0}},
      // 0.1 into the riser's face, its top well above the nosing.
      {"against the riser's face", &riser, {90.1f, 10, 0}, {5, 0, 0}, true, {-1, 0, 0}},
      // Level with the nosing, 0.1 into it from the side.
      {"beside the nosing", &riser, {90.1f, 18, 0}, {5, 0, 0}, true, {-1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const SweepResult r = SweepPoly(kShape, *c.poly, c.from, c.motion);
    EXPECT_EQ(r.hit != 0, c.hits);
    // Without a hit there is no normal to compare; a wrong hit flag has already been reported
    // above.
    if (!c.hits || !r.hit)
      continue;
    // The shape overlaps the edge from the start, so contact comes before any movement.
    EXPECT_FLOAT_EQ(r.fraction, 0.0f);
    EXPECT_NEAR(r.normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(r.normal.y, c.normal.y, 1e-5f);
    EXPECT_NEAR(r.normal.z, c.normal.z, 1e-5f);
  }
}

// The circle lies in the xz plane and y plays no part in its test. The side test adds the height
// range and the two caps.
TEST(ShapeSweep, CircleAndCapTests) {
  SweepContact c;
  ASSERT_TRUE(SegmentAgainstCircle({0, 0, 0}, 10, {-20, 0, 0}, {20, 0, 0}, c));
  // The circle is entered at x = -10, after 10 of the 40 units.
  EXPECT_NEAR(c.time, 0.25f, 1e-6f);
  EXPECT_EQ(c.normal, QVVector(-1, 0, 0));
  // The distance of the contact's plane, normal times point: -1 * -10 = 10.
  EXPECT_FLOAT_EQ(c.distance, 10.0f);
  // A start inside touches at once; one moving away from outside never.
  ASSERT_TRUE(SegmentAgainstCircle({0, 0, 0}, 10, {5, 0, 0}, {20, 0, 0}, c));
  EXPECT_EQ(c.time, 0.0f);
  EXPECT_FALSE(SegmentAgainstCircle({0, 0, 0}, 10, {15, 0, 0}, {30, 0, 0}, c));
  // A still segment: inside, or on the centre with no normal.
  ASSERT_TRUE(SegmentAgainstCircle({0, 0, 0}, 10, {0, 5, 0}, {0, -5, 0}, c));
  // The two ends differ only in y, which leaves no direction in the xz plane to take a normal
  // from.
  EXPECT_EQ(c.normal, QVVector());
  EXPECT_FALSE(SegmentAgainstCircle({0, 0, 0}, 10, {11, 5, 0}, {11, -5, 0}, c));

  // Down the axis onto the top cap of a cylinder from y 0 to 10.
  ASSERT_TRUE(SweepShapeSideAgainstSegment({0, 0, 0}, 10, 5, {1, 30, 0},
                                           {1, -10, 0}, c));
  // From y = 30 the cap at 10 is 20 away, half of the 40 travelled.
  EXPECT_NEAR(c.time, 0.5f, 1e-6f);
  EXPECT_EQ(c.normal, QVVector(0, 1, 0));
  EXPECT_FLOAT_EQ(c.distance, 10.0f);
  ASSERT_TRUE(SweepShapeSideAgainstSegment({0, 0, 0}, 10, 5, {1, -20, 0},
                                           {1, 20, 0}, c));
  EXPECT_EQ(c.normal, QVVector(0, -1, 0));
  // The bottom cap lies at y = 0, so its plane distance is 0 whichever way the normal points.
  EXPECT_FLOAT_EQ(c.distance, 0.0f);
  // Beside the side, and passing over it.
  EXPECT_FALSE(SweepShapeSideAgainstSegment({0, 0, 0}, 10, 5, {-20, 5, 6},
                                            {20, 5, 6}, c));
  // At y = 12 the segment runs above the top at 10; the one before it passes at z = 6, outside the
  // radius of 5.
  EXPECT_FALSE(SweepShapeSideAgainstSegment({0, 0, 0}, 10, 5, {-20, 12, 0},
                                            {20, 12, 0}, c));
}

// Takes the end points a and b, unlike SweepPoly, which takes a motion.
SweepResult SweepBox(const QVVector &centre, const QVVector &half,
                     const QVVector &a, const QVVector &b,
                     const SweepShape &shape = SweepShape::Make(5, 10)) {
  SweepResult r;
  SweepShapeAgainstBox(shape, centre, half, a, b, r);
  return r;
}

// The shape's centre is swept as a point against the box grown by radius 5 and half height 10,
// with its vertical edges rounded. At x = z = 14.5 the centre lies within the grown sides at 15
// but 6.36 from the box's corner at 10, 10, so nothing touches.
TEST(ShapeSweep, BoxFacesCornersAndStartsInside) {
  const QVVector c{0, 0, 0};
  const QVVector e{10, 10, 10};
  // A face: the grown box's x side at 15.
  SweepResult face = SweepBox(c, e, {55, 0, 0}, {-45, 0, 0});
  ASSERT_TRUE(face.hit);
  // From x = 55 to the grown side at 15 is 40 of 100.
  EXPECT_NEAR(face.fraction, 0.4f, 1e-6f);
  EXPECT_EQ(face.normal, QVVector(1, 0, 0));
  // The plane of the box's own face at x = 10, not of the grown side at 15.
  EXPECT_FLOAT_EQ(face.distance, 10.0f);
  // The top, grown by the half height.
  SweepResult top = SweepBox(c, e, {0, 40, 0}, {0, 0, 0});
  ASSERT_TRUE(top.hit);
  // The top grows from 10 to 20, so the centre stops after 20 of 40.
  EXPECT_NEAR(top.fraction, 0.5f, 1e-6f);
  EXPECT_EQ(top.normal, QVVector(0, 1, 0));

  // Head-on at a vertical edge: the cylinder's side, a level normal.
  SweepResult edge = SweepBox(c, e, {50, 0, 50}, {0, 0, 0});
  ASSERT_TRUE(edge.hit);
  const float diag = std::sqrt(0.5f);
  EXPECT_NEAR(edge.normal.x, diag, 1e-5f);
  EXPECT_NEAR(edge.normal.z, diag, 1e-5f);
  EXPECT_EQ(edge.normal.y, 0.0f);
  // The path runs 50 * sqrt(2) along the diagonal. The box's edge lies 40 * sqrt(2) along it, and
  // contact comes one radius earlier: 51.57 / 70.71, about 0.729.
  const float along =
      (std::sqrt(2.0f) * 40.0f - 5.0f) / (std::sqrt(2.0f) * 50.0f);
  EXPECT_NEAR(edge.fraction, along, 1e-5f);
  // Past the rounded edge through the grown box's corner: no contact.
  EXPECT_FALSE(SweepBox(c, e, {20, 0, 8.5f}, {8.5f, 0, 20}).hit);
  // Onto the top of a rounded corner column outside its quarter disc.
  EXPECT_FALSE(SweepBox(c, e, {14.5f, 40, 14.5f}, {14.5f, 0, 14.5f}).hit);

  // Inside the grown box: held when moving towards the centre, not when
  // moving away.
  SweepResult held = SweepBox(c, e, {12, 0, 0}, {0, 0, 0});
  // The centre at x = 12 is 3 inside the grown side at 15. Moving inwards is stopped at once,
  // while the two outward motions below are let go so that a shape can leave an overlap.
  ASSERT_TRUE(held.hit);
  EXPECT_EQ(held.fraction, 0.0f);
  EXPECT_EQ(held.normal, QVVector(1, 0, 0));
  EXPECT_FALSE(SweepBox(c, e, {12, 0, 0}, {40, 0, 0}).hit);
  EXPECT_FALSE(SweepBox(c, e, {12, 3, 2}, {40, 9, 2}).hit);
}

// Seeded random targets, checked against the oracle.
oracle::V3 D(const QVVector &v) { return {v.x, v.y, v.z}; }

float Uniform(CRandom &rng, float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(rng.NextUnit());
}

// Draws points in a cube and keeps those inside the unit ball, which spreads the directions
// evenly; normalizing every point of the cube would crowd them towards its corners.
QVVector RandomUnit(CRandom &rng) {
  while (true) {
    const QVVector v{Uniform(rng, -1, 1), Uniform(rng, -1, 1),
                     Uniform(rng, -1, 1)};
    // Points within 0.1 of the origin are redrawn too, so that no very short vector is normalized.
    if (v.MagSqr() > 0.01f && v.MagSqr() <= 1.0f)
      return NormalizeVector(v);
  }
}

// Level polygons face straight up or down and upright ones sideways; the other two take a random
// normal, and a sliver is also very narrow. A failed tally prints the kind as its number in this
// order.
enum class PolyKind { Level, Upright, Sloped, Sliver };

// Builds a convex polygon from points on an ellipse in the plane of a random normal, which is
// handed back through the last parameter.
std::vector<QVVector> RandomPolygon(CRandom &rng, PolyKind kind,
                                    QVVector &normal) {
  switch (kind) {
  case PolyKind::Level:
    normal = {0, rng.NextBelow(2) ? 1.0f : -1.0f, 0};
    break;
  case PolyKind::Upright: {
    const float angle = Uniform(rng, 0, 6.2831853f);
    normal = {std::cos(angle), 0, std::sin(angle)};
    break;
  }
  default:
    normal = RandomUnit(rng);
  }
  // The helper must not run along the normal, or the cross product would vanish. A normal close to
  // vertical uses the x axis instead.
  const QVVector helper =
      std::fabs(normal.y) < 0.9f ? QVVector{0, 1, 0} : QVVector{1, 0, 0};
  const QVVector u = NormalizeVector(helper.Cross(normal));
  const QVVector w = NormalizeVector(normal.Cross(u));
  const QVVector centre{Uniform(rng, -20, 20), Uniform(rng, -20, 20),
                        Uniform(rng, -20, 20)};
  const bool sliver = kind == PolyKind::Sliver;
  const float ru = Uniform(rng, 10, 60);
  // Half the width across: a sliver is at most 2 wide, though it can be up to 120 long.
  const float rw = sliver ? Uniform(rng, 0.05f, 1.0f) : Uniform(rng, 10, 60);
  const std::uint32_t count = 3 + rng.NextBelow(6);
  std::vector<float> angles;
  for (std::uint32_t i = 0; i < count; ++i)
    angles.push_back(Uniform(rng, 0, 6.2831853f));
  // Taken in order of angle, points on an ellipse make a convex ring; unsorted they would make one
  // that crosses itself.
  std::sort(angles.begin(), angles.end());
  std::vector<QVVector> vertices;
  for (const float angle : angles)
    vertices.push_back(centre + u * (ru * std::cos(angle)) +
                       w * (rw * std::sin(angle)));
  return vertices;
}

// Counts how the rounds were judged, so that a test can show it met enough clear hits and clear
// misses to mean something.
struct OracleTally {
  int hits = 0;
  int misses = 0;
  int skipped = 0;
};

// Compares one sweep with the oracle: hit times within 0.001 of the motion
// when the contact is robust (a slightly thinner cylinder also touches), no
// hit when a slightly fatter one misses.
void Compare(const oracle::Support &target, const QVVector &a,
             const QVVector &v, const SweepShape &shape,
             const SweepResult &result, OracleTally &tally, const char *what,
             int round) {
  // How much the cylinder is thinned or fattened, on both radius and half height. A contact that
  // depends on less than this is a graze, which rounding could turn either way.
  constexpr double kMargin = 0.05;
  const auto exact =
      oracle::FirstContact(target, D(a), D(v), shape.radius, shape.halfHeight);
  const auto thin = oracle::FirstContact(
      target, D(a), D(v), shape.radius - kMargin, shape.halfHeight - kMargin);
  const auto fat = oracle::FirstContact(
      target, D(a), D(v), shape.radius + kMargin, shape.halfHeight + kMargin);
  if (exact && thin) {
    ++tally.hits;
    // A fatal failure leaves only this function, so the callers check HasFatalFailure() after each
    // comparison.
    ASSERT_TRUE(result.hit)
        << what << " round " << round << " oracle " << *exact;
    EXPECT_NEAR(result.fraction, *exact, 0.001) << what << " round " << round;
  } else if (!fat) {
    ++tally.misses;
    EXPECT_FALSE(result.hit)
        << what << " round " << round << " fraction " << result.fraction;
  } else {
    // The fat cylinder touches but the exact or the thin one does not, so neither answer is held
    // against the sweep.
    ++tally.skipped;
  }
}

TEST(ShapeSweep, PolygonsAgreeWithTheOracle) {
  CRandom rng(16);
  for (const PolyKind kind : {PolyKind::Level, PolyKind::Upright,
                              PolyKind::Sloped, PolyKind::Sliver}) {
    OracleTally tally;
    // A start rejected below still uses up its round, so fewer than 150 sweeps are compared; the
    // minimum counts after the loop guard against too many being lost.
    for (int round = 0; round < 150; ++round) {
      const SweepShape shape =
          SweepShape::Make(Uniform(rng, 3, 20), Uniform(rng, 3, 30));
      QVVector normal;
      const std::vector<QVVector> vertices = RandomPolygon(rng, kind, normal);
      TestPoly poly(normal, vertices);
      std::vector<oracle::V3> points;
      for (const QVVector &p : vertices)
        points.push_back(D(p));
      const oracle::Support target = oracle::Points(points);
      const QVVector a =
          poly.Poly().centre + RandomUnit(rng) * Uniform(rng, 30, 150);
      // Starts clear of the polygon's plane, in front of it: a polygon
      // is met only by motion into its face.
      if (normal.Dot(a) - poly.Poly().distance <= shape.Support(normal) ||
          oracle::Distance(
              oracle::Cylinder(D(a), shape.radius, shape.halfHeight), target) <
              0.5) {
        continue;
      }
      // Aiming up to 60 away from the centre gives both hits and misses.
      const QVVector aim =
          poly.Poly().centre + RandomUnit(rng) * Uniform(rng, 0, 60);
      // The motion covers half to twice the way to the aim, so some sweeps stop short and others
      // run on past.
      const QVVector v = (aim - a) * Uniform(rng, 0.5f, 2.0f);
      const SweepResult result = SweepPoly(shape, poly, a, v);
      Compare(target, a, v, shape, result, tally, "polygon", round);
      if (HasFatalFailure())
        return;
    }
    // Checked for each kind on its own, so that plenty of hits on level polygons cannot hide a
    // lack of them on slivers.
    EXPECT_GT(tally.hits, 20) << static_cast<int>(kind);
    EXPECT_GT(tally.misses, 10) << static_cast<int>(kind);
  }
}

TEST(ShapeSweep, BoxesAgreeWithTheOracle) {
  CRandom rng(1616);
  OracleTally tally;
  for (int round = 0; round < 400; ++round) {
    const SweepShape shape =
        SweepShape::Make(Uniform(rng, 3, 20), Uniform(rng, 3, 30));
    const QVVector c{Uniform(rng, -20, 20), Uniform(rng, -20, 20),
                     Uniform(rng, -20, 20)};
    const QVVector e{Uniform(rng, 2, 40), Uniform(rng, 2, 40),
                     Uniform(rng, 2, 40)};
    const oracle::Support target = oracle::Box(D(c), D(e));
    const QVVector a = c + RandomUnit(rng) * Uniform(rng, 20, 120);
    // Starts that overlap the box or nearly do are left out, because the sweep judges those by the
    // direction of motion, as the held cases above show.
    if (oracle::Distance(oracle::Cylinder(D(a), shape.radius, shape.halfHeight),
                         target) < 0.5)
      continue;
    const QVVector aim = c + RandomUnit(rng) * Uniform(rng, 0, 60);
    const QVVector b = a + (aim - a) * Uniform(rng, 0.5f, 2.0f);
    SweepResult result;
    SweepShapeAgainstBox(shape, c, e, a, b, result);
    // The sweep took end points; the oracle wants the motion, hence b - a.
    Compare(target, a, b - a, shape, result, tally, "box", round);
    if (HasFatalFailure())
      return;
  }
  EXPECT_GT(tally.hits, 50);
  EXPECT_GT(tally.misses, 30);
}

TEST(ShapeSweep, EdgesAgreeWithTheOracle) {
  CRandom rng(160);
  OracleTally tally;
  for (int round = 0; round < 300; ++round) {
    const SweepShape shape =
        SweepShape::Make(Uniform(rng, 3, 20), Uniform(rng, 3, 30));
    const QVVector p{Uniform(rng, -20, 20), Uniform(rng, -20, 20),
                     Uniform(rng, -20, 20)};
    QVVector e = RandomUnit(rng) * Uniform(rng, 5, 80);
    // Two rounds in five straighten the edge, one to vertical and one to level, directions a
    // random draw would hardly ever give; the other three keep their slant.
    if (round % 5 == 0)
      e = {0, e.y, 0}; // vertical
    if (round % 5 == 1)
      e.y = 0; // level
    // Two points make the oracle's target a bare segment from p to p + e.
    const oracle::Support target = oracle::Points({D(p), D(p + e)});
    const QVVector a = p + e * 0.5f + RandomUnit(rng) * Uniform(rng, 30, 120);
    if (oracle::Distance(oracle::Cylinder(D(a), shape.radius, shape.halfHeight),
                         target) < 0.5)
      continue;
    // The aim runs up to 0.3 of the edge's length past either end, so the end points are tested as
    // well as the stretch between them.
    const QVVector aim = p + e * Uniform(rng, -0.3f, 1.3f) +
                         RandomUnit(rng) * Uniform(rng, 0, 30);
    const QVVector v = (aim - a) * Uniform(rng, 0.5f, 2.0f);
    SweepResult result;
    float t = 1.0f;
    QVVector normal;
    // The edge sweep reports through its return value and t, so these are copied into a result
    // that Compare can read; the normal is not checked here.
    if (SweepShapeAgainstEdge(shape, {0, 1, 0}, p, e, a, v, t, normal)) {
      result.hit = 1;
      result.fraction = t;
    }
    Compare(target, a, v, shape, result, tally, "edge", round);
    if (HasFatalFailure())
      return;
  }
  EXPECT_GT(tally.hits, 40);
  EXPECT_GT(tally.misses, 20);
}

// A floor at y = 0 and a wall at x = 100, both taking part in collision,
// in either order down the tree.
struct FloorAndWall {
  // Owns the normals and the block the BSP is loaded into. The model points into it, so it is
  // declared first and destroyed last, and a copied FloorAndWall would still point at the
  // original.
  LoadedBsp loaded;
  CWorldModelObject model;

  explicit FloorAndWall(bool wallFirst) {
    // Filled before Load, which is handed this array together with its size.
    loaded.normals = {{0, 1, 0}, {-1, 0, 0}};
    BspSource source;
    // The first four vertices are the floor and the last four the wall; the two meet along x = 100
    // at y = 0 and repeat the corners there.
    source.vertices = {{-500, 0, -500}, {-500, 0, 500}, {100, 0, 500},
                       {100, 0, -500},  {100, 0, -500}, {100, 500, -500},
                       {100, 500, 500}, {100, 0, 500}};
    BspSourcePoly floor;
    floor.flags = kPolyFlagBoxCollision;
    floor.normalIndex = 0;
    floor.distance = 0;
    floor.vertexIndices = {0, 1, 2, 3};
    BspSourcePoly wall = floor;
    wall.normalIndex = 1;
    wall.distance = -100;
    wall.vertexIndices = {4, 5, 6, 7};
    source.polys = {floor, wall};
    const std::uint32_t first = wallFirst ? 1 : 0;
    // Each node gives its polygon, its back and its front. The root's front leads to node 1, which
    // holds the other polygon, so wallFirst only swaps which one is visited first.
    source.nodes = {{first, -2, 1}, {1 - first, -2, -1}};
    source.root = 0;
    source.FitBox();
    loaded.Load(WriteBsp(source));
    model.bsp = &loaded.bsp;
  }
};

TEST(ShapeSweep, WorldModelContactsUnderTheKeepSpanGoToTheSquarerFace) {
  // Moving (1, -2, 0): the floor faces the motion more squarely than the
  // wall. Wall first by 0.005: the floor's normal still wins, at the wall's
  // time (the floor's would leave the shape 1.1 inside the wall); by 0.02:
  // the wall.
  struct Case {
    float startX;
    bool floorWins;
    float fraction;
  };
  // Both tree orders must give the same answer, so the choice of face cannot depend on which
  // polygon is visited first.
  for (const bool wallFirst : {false, true}) {
    // The bottom is 100 above the floor and falls 200, reaching it at 0.5. From x = 40.5 the side
    // has 49.5 of 100 to go to the wall, 0.495; from x = 42 it has 48, or 0.48.
    for (const Case &k : {Case{40.5f, true, 0.495f}, Case{42.0f, false, 0.48f}}) {
      for (const float lift : {0.0f, 50.0f}) {
        FloorAndWall world(wallFirst);
        ASSERT_TRUE(world.loaded.loaded);
        // Element 7 is the translation in y. The two matrices must stay inverses of each other,
        // and the start is raised by the same lift, so the expected fractions do not change.
        world.model.objectToWorld.m[7] = lift;
        world.model.worldToObject.m[7] = -lift;
        SweepResult result;
        const QVVector a{k.startX, 120 + lift, 0};
        SweepShapeAgainstWorldModel(kShape, world.model, a,
                                    a + QVVector{100, -200, 0}, result);
        ASSERT_TRUE(result.hit) << wallFirst << " " << k.startX << " " << lift;
        EXPECT_EQ(result.normal,
                  k.floorWins ? QVVector(0, 1, 0) : QVVector(-1, 0, 0))
            << wallFirst << " " << k.startX << " " << lift;
        EXPECT_NEAR(result.fraction, k.fraction, 1e-5f)
            << wallFirst << " " << k.startX << " " << lift;
        EXPECT_EQ(result.object, &world.model);
        ASSERT_NE(result.node, nullptr);
        // The node must belong to the face whose normal was reported, even when the time came from
        // the other face.
        EXPECT_EQ(*result.node->poly->normal,
                  k.floorWins ? QVVector(0, 1, 0) : QVVector(-1, 0, 0));
      }
    }
  }
}

TEST(ShapeSweep, ObjectsGoToTheirBoxOrTheirModel) {
  FloorAndWall world(false);
  CQVObject box(OBJTYPE_MODEL);
  box.pos = {0, 0, 0};
  box.dims = {10, 10, 10};
  SweepResult result;
  result.fraction = 0.1f; // cleared first
  SweepShapeAgainstObject(SweepShape::Make(5, 10), box, {55, 0, 0}, {-45, 0, 0},
                          result);
  ASSERT_TRUE(result.hit);
  // The same sweep as the box face case, 40 of 100. It is later than the 0.1 left in the result,
  // so it could not be found unless that was reset.
  EXPECT_NEAR(result.fraction, 0.4f, 1e-6f);
  EXPECT_EQ(result.object, &box);
  // A sweep that goes nowhere, clear of the box, must also wipe the hit left by the call before.
  SweepShapeAgainstObject(SweepShape::Make(5, 10), box, {55, 0, 0}, {55, 0, 0},
                          result);
  EXPECT_FALSE(result.hit);

  const QVVector a{40.5f, 120, 0};
  SweepShapeAgainstObject(kShape, world.model, a, a + QVVector{100, -200, 0},
                          result);
  ASSERT_TRUE(result.hit);
  EXPECT_EQ(result.object, &world.model);
  EXPECT_EQ(result.normal, QVVector(0, 1, 0));
  // Swept as its box: the model's bounds around its position.
  world.model.flags |= kObjectFlagSweepAsBox;
  // The sweep ends with its bottom at y = -100, far above this small box at -1000. The floor and
  // wall are still loaded and would be hit, so a miss shows that the box was used in their place.
  world.model.pos = {0, -1000, 0};
  world.model.dims = {1, 1, 1};
  SweepShapeAgainstObject(kShape, world.model, a, a + QVVector{100, -200, 0},
                          result);
  EXPECT_FALSE(result.hit);
}

TEST(ShapeSweep, TransformedPolygonsKeepEveryVertex) {
  std::vector<QVVector> ring;
  for (int i = 0; i < 200; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 200.0f;
    ring.push_back({100 * std::cos(angle), 0, 100 * std::sin(angle)});
  }
  TestPoly poly({0, 1, 0}, ring);
  QVMatrix34 lift;
  // Raises the polygon by 30 in y, which must move the vertices and the plane distance alike.
  lift.m[7] = 30;
  SweepPolyBuffer out;
  TransformPolygon(lift, poly.Poly(), out);
  ASSERT_EQ(out.Poly().GetVertexCount(), 200u);
  EXPECT_EQ(out.Poly().Vertex(199), ring[199] + QVVector(0, 30, 0));
  EXPECT_FLOAT_EQ(out.Poly().distance, 30.0f);
  // A vertex past the 64th decides this contact.
  const QVVector a = out.Poly().Vertex(150) + QVVector(0, 60, 0) * 1.0f;
  float cache = kSupportNotComputed;
  SweepResult result;
  // The start is 60 above vertex 150, so the bottom has 40 to fall out of 100. That vertex lies
  // three quarters of the way round the ring; a polygon cut to its first 64 vertices would end
  // well short of it, and the sweep would miss.
  SweepShapeAgainstPolygon(kShape, out.Poly(), a, {0, -100, 0}, cache, result);
  ASSERT_TRUE(result.hit);
  EXPECT_NEAR(result.fraction, 0.4f, 1e-4f);
}

} // namespace
