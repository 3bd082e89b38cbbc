/*
 * Checks a collision filter that decides by layer bits, a system group and a flag whether two
 * filter info words may collide. The cases move from the table a fresh filter starts with, through
 * edits and pair tests, to the saved record and its restore. SavedFresh builds the bytes that the
 * format and truncation cases take apart. The restore cases feed damaged records to other filters
 * and look for any trace left behind after a refusal. The last case goes through a physics world,
 * which is created after the physics system's Init and released before its Term.
 */
#include <gtest/gtest.h>

#include "support/physics_test_support.h"
#include "world/physics/collision_filter.h"

namespace {

// The starting table is not all ones: layer 1 meets only layer 0, layers 2 and 3 do not meet each
// other, and layer 3 does not meet itself. A query with a layer of -1 or 32 answers false, even
// against layer 0, which meets everything in range.
TEST(CollisionFilter, FreshTable) {
    const CPhysicsCollisionFilter filter;
    const struct {
        int a, b;
        bool enabled;
    } cases[] = {{2, 3, false}, {3, 2, false}, {3, 3, false}, {1, 1, false}, {5, 1, false}, {2, 2, true},
                 {3, 4, true},  {0, 1, true},  {0, 3, true},  {0, 0, true},  {31, 31, true}, {0, 32, false},
                 {-1, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(filter.IsLayerPairEnabled(c.a, c.b), c.enabled) << c.a << ", " << c.b;
}

// Layer 0 can be queried but not edited, so the editable range is 1 to 31 while the readable one
// is 0 to 31.
TEST(CollisionFilter, EditsRefuseLayersOutsideOneToThirtyOne) {
    CPhysicsCollisionFilter filter;
    const std::uint32_t before = filter.GetMask(5);
    EXPECT_FALSE(filter.EnableLayerPair(0, 5, false));
    EXPECT_FALSE(filter.EnableLayerPair(32, 5, false));
    EXPECT_FALSE(filter.EnableLayerPair(-1, 5, false));
    EXPECT_FALSE(filter.EnableLayer(0, false));
    EXPECT_FALSE(filter.EnableLayer(32, false));
    // The refused calls named layer 5 as the partner, so a half-done edit would show up in its
    // mask.
    EXPECT_EQ(filter.GetMask(5), before);
    EXPECT_TRUE(filter.EnableLayerPair(5, 6, false));
    // The edit was made as (5, 6) and is read back as (6, 5): one call has to change the bits of
    // both layers.
    EXPECT_FALSE(filter.IsLayerPairEnabled(6, 5));
}

TEST(CollisionFilter, DisablingALayerKeepsLayerZero) {
    CPhysicsCollisionFilter filter;
    ASSERT_TRUE(filter.EnableLayer(7, false));
    // Starts at 1 because the bit for layer 0 survives EnableLayer; the two checks after the loop
    // cover it from both sides.
    for (int j = 1; j < 32; ++j) EXPECT_FALSE(filter.IsLayerPairEnabled(7, j)) << j;
    EXPECT_TRUE(filter.IsLayerPairEnabled(7, 0));
    EXPECT_TRUE(filter.IsLayerPairEnabled(0, 7));
}

// Each row isolates one rule. A shared nonzero group refuses the pair although layers 4 and 5
// meet; two set flags refuse layer 4 against itself, which the row before shows to be allowed; the
// last two rows are settled by the layer table alone.
TEST(CollisionFilter, PairTest) {
    const CPhysicsCollisionFilter filter;
    const struct {
        std::uint32_t a, b;
        bool collide;
    } cases[] = {
        {MakeFilterInfo(false, 4, 9), MakeFilterInfo(false, 5, 9), false},  // one group
        {MakeFilterInfo(false, 4, 0), MakeFilterInfo(false, 5, 0), true},   // group 0 is none
        {MakeFilterInfo(false, 4, 8), MakeFilterInfo(false, 4, 9), true},
        {MakeFilterInfo(true, 4, 0), MakeFilterInfo(true, 4, 0), false},    // keyframed and fixed
        {MakeFilterInfo(true, 4, 0), MakeFilterInfo(false, 4, 0), true},
        {MakeFilterInfo(false, 2, 0), MakeFilterInfo(false, 3, 0), false},
        {MakeFilterInfo(false, 1, 0), MakeFilterInfo(false, 0, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter.ShouldCollide(c.a, c.b), c.collide) << std::hex << c.a << " " << c.b;
        // The answer may not depend on which body comes first, so each row is also asked the other
        // way round.
        EXPECT_EQ(filter.ShouldCollide(c.b, c.a), c.collide) << std::hex << c.b << " " << c.a;
    }
}

// Groups run from 1 to 65535 and then start again at 1. Handing out 0 at the wrap would be wrong,
// since group 0 means no group and its members would collide with each other.
TEST(CollisionFilter, SystemGroupsWrapToOne) {
    CPhysicsCollisionFilter filter;
    for (std::uint32_t i = 1; i <= 65535; ++i) ASSERT_EQ(filter.NewSystemGroup(), i);
    EXPECT_EQ(filter.NewSystemGroup(), 1u);
    EXPECT_EQ(filter.NewSystemGroup(), 2u);
}

// Returns the record of a filter with the default table after drawing the given number of groups,
// so the stored next group is groupsDrawn + 1. Save is checked with EXPECT_TRUE because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<std::uint8_t> SavedFresh(std::uint32_t groupsDrawn) {
    CPhysicsCollisionFilter filter;
    for (std::uint32_t i = 0; i < groupsDrawn; ++i) filter.NewSystemGroup();
    VectorOutStream out;
    EXPECT_TRUE(filter.Save(out));
    return out.Bytes();
}

// The record is 32 masks of four bytes, in layer order, followed by the next group: 32 * 4 = 128
// is the offset of the group, and 128 + 4 = 132 the whole size.
TEST(CollisionFilter, SavedFormIsThe132ByteTable) {
    const std::vector<std::uint8_t> bytes = SavedFresh(2);
    ASSERT_EQ(bytes.size(), CPhysicsCollisionFilter::kSavedSize);
    // Reads a little-endian word byte by byte, whatever the host order. The top byte is widened to
    // unsigned before its shift, since 0xFF << 24 does not fit a signed 32-bit int.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
    };
    EXPECT_EQ(u32(0), 0xFFFFFFFFu);                      // layer 0
    EXPECT_EQ(u32(4), 0x00000001u);                      // layer 1: only 0
    // Bit j of a mask stands for layer j: the low digit 5 is binary 0101, so bits 1 and 3 are the
    // clear ones.
    EXPECT_EQ(u32(8), 0xFFFFFFF5u);                      // layer 2: not 1, not 3
    EXPECT_EQ(u32(12), 0xFFFFFFF1u);                     // layer 3: not 1, 2, 3
    EXPECT_EQ(u32(16), 0xFFFFFFFDu);                     // layer 4: not 1
    EXPECT_EQ(u32(128), 3u);                             // next group
}

TEST(CollisionFilter, RestoreRoundTripsAndRefusesBadRecordsUnchanged) {
    CPhysicsCollisionFilter source;
    source.EnableLayerPair(9, 12, false);
    source.NewSystemGroup();
    VectorOutStream out;
    ASSERT_TRUE(source.Save(out));
    CPhysicsCollisionFilter restored;
    VectorInStream in(out.Bytes());
    ASSERT_TRUE(restored.Restore(in));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(restored.GetMask(i), source.GetMask(i));
    // One group was drawn from the source, so the counter travels with the masks.
    EXPECT_EQ(restored.GetNextSystemGroup(), 2u);

    std::vector<std::uint8_t> zeroGroup = out.Bytes();
    // A next group of 0 would hand out the value reserved for no group.
    zeroGroup[128] = zeroGroup[129] = zeroGroup[130] = zeroGroup[131] = 0;
    std::vector<std::uint8_t> bigGroup = out.Bytes();
    // Byte 130 holds bits 16 to 23 of the group, so the 2 stored there becomes 65536 + 2 = 65538,
    // past the last valid group 65535.
    bigGroup[130] = 1;  // 65536 + ...
    for (const std::vector<std::uint8_t>& bad : {zeroGroup, bigGroup}) {
        CPhysicsCollisionFilter filter;
        VectorInStream stream(bad);
        EXPECT_FALSE(filter.Restore(stream));
        // The masks in both bad records are valid and have the pair 9 and 12 switched off. Copying
        // them before checking the group would change this mask.
        EXPECT_EQ(filter.GetMask(9), CPhysicsCollisionFilter().GetMask(9));
        EXPECT_EQ(filter.GetNextSystemGroup(), 1u);
    }
}

// A record may carry cleared bits for layer 0, but Restore still accepts it and keeps layer 0
// enabled in both directions. Pairs without layer 0 follow the record.
TEST(CollisionFilter, RestoreKeepsLayerZeroMeetingEverything) {
    std::vector<std::uint8_t> bytes(CPhysicsCollisionFilter::kSavedSize, 0);
    bytes[128] = 1;  // next group 1; every mask cleared
    CPhysicsCollisionFilter filter;
    VectorInStream stream(bytes);
    ASSERT_TRUE(filter.Restore(stream));
    for (int layer = 0; layer < 32; ++layer) {
        EXPECT_TRUE(filter.IsLayerPairEnabled(0, layer)) << layer;
        EXPECT_TRUE(filter.IsLayerPairEnabled(layer, 0)) << layer;
    }
    EXPECT_FALSE(filter.IsLayerPairEnabled(5, 5));
}

TEST(CollisionFilter, RestoreRefusesEveryCutRecord) {
    const std::vector<std::uint8_t> bytes = SavedFresh(5);
    // Cuts from 0 to 131 bytes cover an empty stream, breaks inside a mask and a record that lacks
    // only part of its group.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CPhysicsCollisionFilter filter;
        // Marks the filter with a value the record contradicts: the default mask of layer 4 has
        // bit 4 set, so a partial restore would switch this pair back on.
        filter.EnableLayerPair(4, 4, false);
        VectorInStream stream({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_FALSE(filter.Restore(stream)) << cut;
        EXPECT_FALSE(filter.IsLayerPairEnabled(4, 4)) << cut;
        EXPECT_EQ(filter.GetNextSystemGroup(), 1u);
    }
}

TEST(CollisionFilter, WorldSavesAndRestoresItsFilter) {
    ASSERT_TRUE(CPhysicsSystem::Instance().Init());
    QVOwned<CPhysicsWorld> world = CPhysicsSystem::Instance().CreateWorld({-100, -100, -100}, {100, 100, 100});
    ASSERT_TRUE(world);
    world->GetFilter()->EnableLayer(6, false);
    VectorOutStream out;
    ASSERT_TRUE(world->SaveFilter(out));
    // Undoes the edit after saving, so the disabled state seen below can only have come from the
    // stream.
    world->GetFilter()->EnableLayer(6, true);
    VectorInStream in(out.Bytes());
    EXPECT_TRUE(world->RestoreFilter(in));
    EXPECT_FALSE(world->GetFilter()->IsLayerPairEnabled(6, 6));
    VectorInStream empty({});
    EXPECT_FALSE(world->RestoreFilter(empty));
    CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
    CPhysicsSystem::Instance().Term();
}

}  // namespace
