/*
 * Writes blocker lists into section bytes with the tools' writer, reads them back through
 * CWorldParticleBlockerData and checks the result. Section makes the bytes and Load feeds them to
 * the reader, through a stream that may or may not know its length. The tests cover lookups by
 * index and by box, the edge planes, and damaged or cut input, which must leave no blockers
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/world/support/bsp_test_support.h"
#include "tools/world/blocker_writer.h"
#include "world/blockers/particle_blocker_data.h"

namespace {

std::vector<std::uint8_t>
Section(const std::vector<ParticleBlockerSource> &blockers) {
  CWorldRecordWriter writer;
  WriteParticleBlockerSection(writer, blockers);
  return writer.Take();
}

// The bytes come by value because the stream takes them over; the caller's array stays whole for
// another load.
bool Load(CWorldParticleBlockerData &data, std::vector<std::uint8_t> bytes,
          bool knownLength = true) {
  VectorInStream stream(std::move(bytes), knownLength);
  return data.Load(stream);
}

// A level hexagon of blockers at y = 5 around x = 0, z = 0 (radius 10), and
// a square at x 100..110.
std::vector<ParticleBlockerSource> Field() {
  std::vector<QVVector> hexagon;
  for (int i = 0; i < 6; ++i) {
    const float angle = 1.0471976f * static_cast<float>(i);
    hexagon.push_back({10 * std::cos(angle), 5, 10 * std::sin(angle)});
  }
  return {
      {{0, 1, 0}, 5, hexagon},
      {{0, 1, 0}, -2, {{100, 2, 0}, {110, 2, 0}, {110, 2, 10}, {100, 2, 10}}}};
}

bool SamePlane(const QVPlane &a, const QVPlane &b) {
  return a.normal == b.normal && a.dist == b.dist;
}

TEST(ParticleBlockerData, PlanesBoundsAndLookups) {
  CWorldParticleBlockerData data;
  ASSERT_TRUE(Load(data, Section(Field())));
  ASSERT_EQ(data.GetCount(), 2u);
  QVPlane plane;
  std::uint32_t count = 0;
  const QVPlane *edges = nullptr;
  ASSERT_TRUE(data.GetBlocker(0, plane, count, edges));
  // The source distance 5 comes back negated in the plane.
  EXPECT_EQ(plane.dist, -5.0f);
  EXPECT_EQ(count, 6u);
  ASSERT_NE(edges, nullptr);
  EXPECT_FALSE(data.GetBlocker(2, plane, count, edges));
  EXPECT_EQ(data.Get(1).boundsMin, QVVector(100, 2, 0));
  EXPECT_EQ(data.Get(1).boundsMax, QVVector(110, 2, 10));

  // A box that only touches the square's bounds counts; a null array only
  // counts; a box clear of both finds none.
  std::uint32_t found[2] = {99, 99};
  // Centre and half size: x runs from 90 to 100 and meets the square's side at 100.
  ASSERT_TRUE(data.FindInBox({95, 2, 5}, {5, 1, 1}, found, count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(found[0], 1u);
  ASSERT_TRUE(data.FindInBox({50, 0, 0}, {100, 10, 20}, nullptr, count));
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(data.FindInBox({50, 50, 0}, {1, 1, 1}, found, count));
  EXPECT_EQ(count, 0u);
}

TEST(ParticleBlockerData, EdgePlanesFaceOutwardAndShuffleTheSameOnEveryLoad) {
  const std::vector<std::uint8_t> bytes = Section(Field());
  CWorldParticleBlockerData first;
  CWorldParticleBlockerData second;
  ASSERT_TRUE(Load(first, bytes));
  ASSERT_TRUE(Load(second, bytes));
  // Refers into first, which is loaded once and so stays the reference when second is loaded again
  // below.
  const std::vector<QVPlane> &shuffled = first.Get(0).edgePlanes;
  for (std::size_t i = 0; i < shuffled.size(); ++i)
    EXPECT_TRUE(SamePlane(shuffled[i], second.Get(0).edgePlanes[i]));
  // The set is that of the edges in vertex order; the hexagon's centre lies
  // on the same side of every one of them.
  const std::vector<QVVector> &v = first.Get(0).vertices;
  std::vector<QVPlane> inOrder;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The edge runs from the previous corner p to corner i; corner 0 takes the last one as p. The
    // normal is level and not unit length: for i = 1 it is about (-8.66, 0, -5) with dist -86.6,
    // so the centre is on its positive side.
    const QVVector &p = v[i == 0 ? v.size() - 1 : i - 1];
    QVPlane plane{{p.z - v[i].z, 0, v[i].x - p.x}, 0};
    plane.dist = plane.normal.x * p.x + plane.normal.z * p.z;
    inOrder.push_back(plane);
  }
  int flipped = 0;
  for (const QVPlane &plane : shuffled) {
    const auto same = [&](const QVPlane &q) { return SamePlane(q, plane); };
    // The opposite edge of the hexagon has the reversed normal too, but its dist keeps its sign
    // (about -86.6 for both), so comparing dist tells a flipped plane from that edge.
    const auto negated = [&](const QVPlane &q) {
      return q.normal == -plane.normal && q.dist == -plane.dist;
    };
    const bool asRead = std::any_of(inOrder.begin(), inOrder.end(), same);
    flipped += std::any_of(inOrder.begin(), inOrder.end(), negated) ? 1 : 0;
    EXPECT_TRUE(asRead || std::any_of(inOrder.begin(), inOrder.end(), negated));
  }
  EXPECT_TRUE(flipped == 0 || flipped == 6);
  float sign = 0;
  for (const QVPlane &plane : shuffled) {
    const float side = plane.normal.Dot({0, 0, 0}) - plane.dist;
    // The first plane sets the sign the others must share; a plane through the centre gives 0 and
    // fails as well.
    if (sign == 0)
      sign = side;
    EXPECT_GT(side * sign, 0.0f);
  }
  // Reloading into the same object shuffles as the first load did.
  ASSERT_TRUE(Load(second, bytes));
  for (std::size_t i = 0; i < shuffled.size(); ++i)
    EXPECT_TRUE(SamePlane(shuffled[i], second.Get(0).edgePlanes[i]));
}

TEST(ParticleBlockerData, ShortRecordsAreDroppedAndDamageIsRefused) {
  std::vector<ParticleBlockerSource> blockers = Field();
  // Two corners make no polygon. Put in front, the dropped record must not use up an index: the
  // hexagon is still blocker 0.
  blockers.insert(blockers.begin(), {{0, 1, 0}, 0, {{0, 0, 0}, {1, 0, 0}}});
  CWorldParticleBlockerData data;
  ASSERT_TRUE(Load(data, Section(blockers)));
  EXPECT_EQ(data.GetCount(), 2u);
  EXPECT_EQ(data.Get(0).vertexCount, 6u);

  std::vector<std::uint8_t> hugeCount = Section(Field());
  PatchU32(hugeCount, 0, 0x20000000);
  std::vector<std::uint8_t> hugeVertices = Section(Field());
  // The first record's vertex count follows the section's count (4 bytes) and the record's normal
  // and distance (12 + 4).
  PatchU32(hugeVertices, 4 + 16, 0x20000000);
  // data still holds two blockers from the good load above, so a count of 0 shows that a refused
  // load also clears the old contents.
  for (const bool knownLength : {true, false}) {
    for (const auto &bytes : {hugeCount, hugeVertices}) {
      EXPECT_FALSE(Load(data, bytes, knownLength)) << knownLength;
      EXPECT_EQ(data.GetCount(), 0u);
    }
  }
}

// Nothing needs the stream's length: such a stream reads the same.
TEST(ParticleBlockerData, AStreamWithoutALengthReadsTheSame) {
  CWorldParticleBlockerData known;
  CWorldParticleBlockerData unknown;
  ASSERT_TRUE(Load(known, Section(Field())));
  ASSERT_TRUE(Load(unknown, Section(Field()), false));
  ASSERT_EQ(unknown.GetCount(), known.GetCount());
  for (std::uint32_t i = 0; i < known.GetCount(); ++i) {
    EXPECT_EQ(unknown.Get(i).vertices, known.Get(i).vertices);
    EXPECT_EQ(unknown.Get(i).distance, known.Get(i).distance);
  }
}

TEST(ParticleBlockerData, EveryCutOfAValidSectionIsRefused) {
  const std::vector<std::uint8_t> good = Section(Field());
  // Runs from an empty stream to one that lacks just the last byte.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    CWorldParticleBlockerData data;
    EXPECT_FALSE(
        Load(data, std::vector<std::uint8_t>(good.begin(), good.begin() + cut)))
        << cut;
    EXPECT_EQ(data.GetCount(), 0u) << cut;
  }
}

} // namespace
