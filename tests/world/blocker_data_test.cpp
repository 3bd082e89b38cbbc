/*
 * Builds blocker sections in memory, loads them through a stream and checks both the polygons that
 * result and the sweeps against them. Section turns source polygons into bytes and Load feeds
 * those bytes to a CWorldBlockerData, so the writer and the reader are tested as a pair. The tests
 * for damage patch or cut the bytes in between, and expect a refused load to leave no polygons
 * behind. Streams with and without a known length must give the same answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/world/support/bsp_test_support.h"
#include "tools/world/blocker_writer.h"
#include "world/blockers/blocker_data.h"

namespace {

std::vector<std::uint8_t> Section(const std::vector<BlockerSource> &polys) {
  CWorldRecordWriter writer;
  WriteBlockerSection(writer, polys);
  return writer.Take();
}

// Builds a square on the plane by spanning it with two vectors at right angles to the normal, each
// half long. The corners run round the rim in order, as a polygon needs.
BlockerSource Square(const QVVector &normal, float distance, float half,
                     const QVVector &centre) {
  // The helper must not be nearly parallel to the normal, or the cross product shrinks towards
  // zero and has no usable direction. A floor normal (0, 1, 0) therefore takes the x axis.
  const QVVector helper =
      std::fabs(normal.y) < 0.9f ? QVVector{0, 1, 0} : QVVector{1, 0, 0};
  const QVVector u = NormalizeVector(helper.Cross(normal)) * half;
  const QVVector w = NormalizeVector(normal.Cross(u)) * half;
  return {normal,
          distance,
          {centre - u - w, centre - u + w, centre + u + w, centre + u - w}};
}

// A floor at y = 0 and a wall at x = 100 facing -x.
std::vector<BlockerSource> Room() {
  return {Square({0, 1, 0}, 0, 500, {0, 0, 0}),
          Square({-1, 0, 0}, -100, 500, {100, 0, 0})};
}

// Succeeds only if the loader accepts the section and the stream reports no error afterwards, so a
// read past the end counts as a failure too.
bool Load(CWorldBlockerData &data, std::vector<std::uint8_t> bytes,
          bool knownLength = true) {
  VectorInStream stream(std::move(bytes), knownLength);
  return data.Load(stream) && !stream.ErrorStatus();
}

// The shape and the half size describe the same box, 10 wide and 20 high from its centre; sweeps
// take both, so change them together.
const SweepShape kShape = SweepShape::Make(10.0f, 20.0f);
const QVVector kHalf{10, 20, 10};

// A tiny component is zeroed, and the normal is then made unit length if anything is left:
// (0.00009, 0.5, 0) becomes (0, 1, 0). (0.3, 0.3, 0.9) has no tiny component and stays as read,
// though its squared length is 0.99. A normal that ends up all zero stays zero.
TEST(BlockerData, NormalsSnapOnlyWhereAComponentIsTiny) {
  struct Case {
    QVVector read;
    QVVector expected;
  };
  for (const Case &k : {Case{{0.00005f, 1, 0}, {0, 1, 0}},
                        Case{{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
                        Case{{0.3f, 0.3f, 0.9f}, {0.3f, 0.3f, 0.9f}},
                        Case{{0.00009f, 0.5f, 0}, {0, 1, 0}},
                        Case{{-2, 0, 0}, {-1, 0, 0}},
                        Case{{0, 0.5f, 0}, {0, 1, 0}},
                        Case{{0.00005f, 0, 0}, {0, 0, 0}},
                        Case{{0, 0, 0}, {0, 0, 0}}}) {
    CWorldBlockerData data;
    ASSERT_TRUE(
        Load(data, Section({{k.read, 2, {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}}}})));
    EXPECT_EQ(data.GetPoly(0).normal, k.expected)
        << k.read.x << " " << k.read.y << " " << k.read.z;
    // Changing the normal leaves the stored distance alone.
    EXPECT_EQ(data.GetPoly(0).distance, 2.0f);
  }
}

TEST(BlockerData, SphereCentreLiesOnThePlane) {
  CWorldBlockerData data;
  // A sloped triangle whose box centre is off its plane.
  const QVVector n = NormalizeVector({0, 1, 1});
  const std::vector<QVVector> tri{{0, 0, 0}, {10, 0, 0}, {0, 10, -10}};
  ASSERT_TRUE(Load(data, Section({{n, 0, tri}})));
  const BlockerPoly &poly = data.GetPoly(0);
  EXPECT_NEAR(n.Dot(poly.centre), 0.0f, 1e-5f);
  float far = 0;
  // The radius is measured from the final centre to the farthest vertex, so the sphere reaches
  // every corner of the polygon.
  for (const QVVector &v : tri)
    far = std::max(far, VectorDist(v, poly.centre));
  EXPECT_FLOAT_EQ(poly.radius, far);
  // Along the normal the estimate is the distance; in the plane, L - r.
  EXPECT_NEAR(poly.EstimateDistance(poly.centre + n * 7), 7.0f, 1e-4f);
  EXPECT_EQ(poly.EstimateDistance(poly.centre), 0.0f);
}

TEST(BlockerData, SweepsStopAtTheNearestFacingPolygon) {
  CWorldBlockerData data;
  ASSERT_TRUE(Load(data, Section(Room())));
  // Starts outside the range 0 to 1, so a sweep that reported a hit without writing the fraction
  // would show.
  float fraction = 2;
  QVVector normal;
  ASSERT_TRUE(
      data.SweepBox({0, 50, 0}, {0, -50, 0}, kHalf, kShape, fraction, normal));
  // The box touches the floor when its centre is 20 above it: (50 - 20) / 100 = 0.3.
  EXPECT_NEAR(fraction, 0.3f, 1e-5f);
  EXPECT_EQ(normal, QVVector(0, 1, 0));
  ASSERT_TRUE(
      data.SweepBox({0, 30, 0}, {200, 30, 0}, kHalf, kShape, fraction, normal));
  // Contact comes with the centre at x = 90, and 90 / 200 = 0.45. The fraction still held 0.3 on
  // entry, so the incoming value does not limit the sweep.
  EXPECT_NEAR(fraction, 0.45f, 1e-5f);
  EXPECT_EQ(normal, QVVector(-1, 0, 0));
  // Along the floor's facing, a zero-length sweep, and a polygon facing
  // along the motion.
  EXPECT_FALSE(
      data.SweepBox({0, 30, 0}, {0, 130, 0}, kHalf, kShape, fraction, normal));
  EXPECT_FALSE(
      data.SweepBox({0, 50, 0}, {0, 50, 0}, kHalf, kShape, fraction, normal));
  // Here the motion is along -x, the way the wall faces, so the box passes through from behind.
  EXPECT_FALSE(data.SweepBox({150, 30, 0}, {50, 30, 0}, kHalf, kShape, fraction,
                             normal));
}

// A wall stored as (-2, 0, 0) with distance -100 means x = 100: the normal
// is made unit length and the distance kept.
TEST(BlockerData, ANormalAlongOneAxisIsMadeUnitLength) {
  CWorldBlockerData data;
  BlockerSource wall = Square({-1, 0, 0}, -100, 500, {100, 0, 0});
  wall.normal = {-2, 0, 0};
  ASSERT_TRUE(Load(data, Section({wall})));
  float fraction = 2;
  QVVector normal;
  ASSERT_TRUE(
      data.SweepBox({0, 30, 0}, {200, 30, 0}, kHalf, kShape, fraction, normal));
  // Had the distance been halved along with the normal, the wall would stand at x = 50 and the
  // fraction would be 40 / 200 = 0.2.
  EXPECT_NEAR(fraction, 0.45f, 1e-5f);
  EXPECT_EQ(normal, QVVector(-1, 0, 0));
}

TEST(BlockerData, AMidpointOnACentreStillBlocks) {
  CWorldBlockerData data;
  ASSERT_TRUE(Load(data, Section({Square({0, 1, 0}, 0, 50, {0, 0, 0})})));
  float fraction = 1;
  QVVector normal;
  // Straight through the centre, the midpoint exactly on it.
  ASSERT_TRUE(
      data.SweepBox({0, 25, 0}, {0, -25, 0}, kHalf, kShape, fraction, normal));
  // The centre stops 20 above the floor, after 5 of the 50 units.
  EXPECT_NEAR(fraction, 0.1f, 1e-5f);
}

TEST(BlockerData, DamagedSectionsAreRefusedWhole) {
  const std::vector<std::uint8_t> good = Section(Room());
  CWorldBlockerData data;
  ASSERT_TRUE(Load(data, good));
  ASSERT_EQ(data.GetCount(), 2u);
  // Vertex counts beyond the total, a total the polygons do not use up, a
  // total beyond the stream, a polygon count beyond the stream, and a
  // polygon too large for a WorldPoly.
  std::vector<std::uint8_t> overTotal = good;
  // The section starts with the polygon count at byte 0 and the vertex total at byte 4. Room has
  // two squares, so the true total is 8, and 7 is one too few.
  PatchU32(overTotal, 4, 7);
  std::vector<std::uint8_t> hugeTotal = good;
  PatchU32(hugeTotal, 4, 0x40000000);
  std::vector<std::uint8_t> hugeCount = good;
  PatchU32(hugeCount, 0, 0x40000000);
  std::vector<std::uint8_t> underTotal = good;
  PatchU32(underTotal, 4, 9);
  // Twelve more bytes hold the ninth vertex the total promises, so the refusal comes from the
  // mismatch and not from running out of data.
  underTotal.resize(underTotal.size() + 12);
  std::vector<QVVector> ring(256, QVVector{1, 0, 1});
  for (const bool knownLength : {true, false}) {
    for (const auto &bytes : {overTotal, underTotal, hugeTotal, hugeCount,
                              Section({{{0, 1, 0}, 0, ring}})}) {
      EXPECT_FALSE(Load(data, bytes, knownLength)) << knownLength;
      // On the first pass the set still holds the two polygons loaded above, so this also shows
      // that a failed load drops the old contents.
      EXPECT_EQ(data.GetCount(), 0u);
    }
  }
  // 255 vertices is the largest polygon accepted; the 256 above are one too many.
  ring.pop_back();
  EXPECT_TRUE(Load(data, Section({{{0, 1, 0}, 0, ring}})));
  EXPECT_TRUE(Load(data, Section({{{0, 1, 0}, 0, ring}}), false));
}

// Nothing needs the stream's length: such a stream reads the same.
TEST(BlockerData, AStreamWithoutALengthReadsTheSame) {
  CWorldBlockerData known;
  CWorldBlockerData unknown;
  ASSERT_TRUE(Load(known, Section(Room())));
  ASSERT_TRUE(Load(unknown, Section(Room()), false));
  ASSERT_EQ(unknown.GetCount(), known.GetCount());
  for (std::uint32_t i = 0; i < known.GetCount(); ++i) {
    EXPECT_EQ(unknown.GetPoly(i).normal, known.GetPoly(i).normal);
    EXPECT_EQ(unknown.GetPoly(i).centre, known.GetPoly(i).centre);
    EXPECT_EQ(unknown.GetPoly(i).vertexCount, known.GetPoly(i).vertexCount);
  }
}

TEST(BlockerData, EveryCutOfAValidSectionIsRefused) {
  const std::vector<std::uint8_t> good = Section(Room());
  // Cut 0 is an empty stream, which is refused as well. A new set is used each time, so no result
  // depends on an earlier load.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    CWorldBlockerData data;
    EXPECT_FALSE(
        Load(data, std::vector<std::uint8_t>(good.begin(), good.begin() + cut)))
        << cut;
    EXPECT_EQ(data.GetCount(), 0u) << cut;
  }
}

} // namespace
