/*
 * Builds blocks of sector data in memory, loads them and checks the result: the records, the
 * point, box and sphere queries over the split tree, the refusal of damaged blocks, and the links
 * between objects and sectors. A source description goes through Block to bytes and through
 * LoadBytes into a WorldSectorData, which the tests then query or change. Most tests start from
 * TwoRooms and alter one thing in it. The link tests share one pool with the rest of the process,
 * so they count links against a baseline taken in SetUp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_owner.h"
#include "objects/base/qv_object.h"
#include "support/byte_in_stream.h"
#include "tools/world/sectors_writer.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

// The counts are worked out from the source here, so the block is consistent with itself. The test
// for bad counts calls the writer with counts of its own instead.
std::vector<std::uint8_t> Block(const SectorsSource& source) {
    CWorldRecordWriter writer;
    WriteSectorsBlock(writer, source);
    return writer.Take();
}

// The stream is gone when this returns, so what the tests read from data afterwards must not
// depend on it. Taking the bytes by value lets a caller load the same vector again.
bool LoadBytes(WorldSectorData& data, std::vector<std::uint8_t> bytes, bool knownLength = true) {
    ByteInStream stream(std::move(bytes), knownLength);
    return data.Load(stream);
}

// A room 200 wide split at x = 0 into "West" and "East", joined by a portal
// in the split; the tree splits at x = 0 too.
SectorsSource TwoRooms() {
    SectorsSource source = TwoRoomSectors({{-100, 0, -100}, {100, 100, 100}}, 0);
    // 7 and 8 differ from the sector indices 0 and 1, so a render index confused with a sector's
    // own place would show.
    source.sectors[0].renderNodeIndex = 7;
    source.sectors[1].renderNodeIndex = 8;
    return source;
}

// The box holds minimum x, y, z and then maximum x, y, z. Sectors are kept in the order the walk
// reports them, repeats included; several tests count on seeing both.
std::vector<const WorldSector*> InBox(WorldSectorData& data, const float box[6]) {
    std::vector<const WorldSector*> found;
    // The lambda captures nothing and gets the result vector through the user pointer, so the type
    // cast back to must match that of found.
    data.FindSectorsInBox(
        box, [](WorldSector& sector, void* user) { static_cast<std::vector<const WorldSector*>*>(user)->push_back(&sector); },
        &found);
    return found;
}

// The sphere counterpart of InBox, with the same order and the same repeats.
std::vector<const WorldSector*> InSphere(WorldSectorData& data, const QVVector& centre, float radius) {
    std::vector<const WorldSector*> found;
    data.FindSectorsInSphere(
        centre, radius,
        [](WorldSector& sector, void* user) { static_cast<std::vector<const WorldSector*>*>(user)->push_back(&sector); },
        &found);
    return found;
}

// An owner that counts OnObjectChanged calls per object and answers the rest with nulls, -1 or
// nothing. Opening a sector reports its lights through that call.
class CountingOwner final : public IObjectOwner {
public:
    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject&) override {}
    IObjectWorldTree* GetWorldTree() override { return nullptr; }
    void OnObjectChanged(CQVObject& object, std::uint32_t) override { ++moved[&object]; }
    CPhysicsWorld* GetPhysicsWorld() override { return nullptr; }
    ObjectMgr* GetObjectMgr() override { return nullptr; }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject&) override {}
    void OnFlags2Changed(CQVObject&) override {}

    // An object has no entry until its first call, so an empty map means that nobody was told
    // anything.
    std::map<const CQVObject*, int> moved;
};

// A client object with a box, or a sphere when it answers false.
class TestObject : public CQVObject {
public:
    TestObject(ObjectType type, CountingOwner& counting, const QVVector& low, const QVVector& high) : CQVObject(type) {
        owner = &counting;
        // The client data is a member of the object itself, so its list of links lives exactly as
        // long as the object does.
        clientData = &data;
        boxMin = low;
        boxMax = high;
    }
    // This body runs before the data member is destroyed, while the list of links can still be
    // read. One test sets clientData to null and another unloads the sectors first, so the call
    // also runs with no client data and with no links left.
    ~TestObject() override { UnlinkObjectFromSectors(*this); }
    // Returning false says that the four values are a centre and a radius. The base class answers
    // from the object's box.
    bool GetVisBounds(ObjectVisBounds& out) const override {
        if (!sphere) return CQVObject::GetVisBounds(out);
        out.values[0] = centre.x;
        out.values[1] = centre.y;
        out.values[2] = centre.z;
        out.values[3] = sphereRadius;
        return false;
    }

    CClientObjData data;
    bool sphere = false;
    QVVector centre;
    float sphereRadius = 0;
};

// Follows the object's own chain of links, not a sector's list. The object must have client data,
// as the pointer is not checked.
std::vector<std::string> LinkedNames(const CQVObject& object) {
    std::vector<std::string> names;
    const auto* data = static_cast<const CClientObjData*>(object.clientData);
    for (const SectorLink* link = data->sectorLinks; link; link = link->nextOfObject) names.push_back(link->sector->name);
    return names;
}

// ---- the records -------------------------------------------------------------

TEST(SectorRecords, SignMasksPickTheCornerFurthestAlongTheNormal) {
    struct Case {
        QVVector normal;
        std::uint32_t mask;
    };
    // The expected masks follow one pattern: bit 0 is set for x not negative, bit 1 for y
    // negative, bit 2 for z not negative. So (1, -0.5, -1) gives 1 + 2 = 3, and (0, 1, 0) gives 1
    // + 4 = 5, a zero in x or z counting as positive.
    const Case cases[] = {
        {{0, -1, 0}, 7}, {{0, 1, 0}, 5}, {{-1, 1, -1}, 0}, {{-1, -1, -1}, 2}, {{1, -0.5f, -1}, 3}, {{-0.2f, 0.3f, 0.9f}, 4},
    };
    // The three half sizes differ, so a corner table that mixed up two axes would give a shorter
    // reach.
    const float box[6] = {-1, -2, -3, 1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.x << ", " << c.normal.y << ", " << c.normal.z);
        EXPECT_EQ(SectorSignMask(c.normal), c.mask);
        // The picked corner is at least as far along the normal as every corner.
        const std::uint8_t* picked = kSectorBoxCorners[c.mask];
        // The table's entries are indices into the six box values: 0 to 2 are the minimums, 3 to 5
        // the maximums.
        const QVVector corner{box[picked[0]], box[picked[1]], box[picked[2]]};
        for (int i = 0; i < 8; ++i) {
            // The bits of i count through the corners in a plain order. A set bit 1 means maximum
            // y here, whereas in the mask it means minimum y.
            const QVVector other{box[(i & 1) ? 3 : 0], box[(i & 2) ? 4 : 1], box[(i & 4) ? 5 : 2]};
            // Equality has to pass: for (0, -1, 0) the four corners at minimum y are equally far
            // along the normal.
            EXPECT_GE(c.normal.Dot(corner), c.normal.Dot(other));
        }
    }
    // (0, -1, 0): maximum x, minimum y, maximum z.
    EXPECT_EQ(kSectorBoxCorners[7][0], 3);
    EXPECT_EQ(kSectorBoxCorners[7][1], 1);
    EXPECT_EQ(kSectorBoxCorners[7][2], 5);
}

TEST(SectorRecords, TheLoadKeepsNamesHashesPortalsAndRendererFields) {
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(TwoRooms())));
    ASSERT_EQ(data.sectorCount, 2u);
    ASSERT_EQ(data.portalCount, 1u);
    // The root split and its two leaves.
    ASSERT_EQ(data.nodeCount, 3u);
    const WorldSector& west = data.sectors[0];
    EXPECT_STREQ(west.name, "West");
    // The hash ignores case, so the stored "West" matches the hash of "WEST".
    EXPECT_EQ(west.nameHash, StrHashNoCase("WEST"));
    EXPECT_EQ(west.renderNodeIndex, 7u);
    EXPECT_EQ(west.planeCount, 6u);
    EXPECT_EQ(west.planes[3].signMask, 7u);  // the (0, -1, 0) face
    EXPECT_EQ(west.switchedOn, 1);
    EXPECT_EQ(west.portalsOpen, 1);
    EXPECT_EQ(west.enabled, 1);
    // Summing the three marks lets one check cover them.
    EXPECT_EQ(west.onPath + west.visibleInView + west.inList, 0);
    EXPECT_EQ(west.links, nullptr);
    const WorldPortal& portal = *data.portals[0];
    EXPECT_EQ(portal.sectors[0], &data.sectors[0]);
    EXPECT_EQ(portal.sectors[1], &data.sectors[1]);
    EXPECT_EQ(portal.vertexCount, 4u);
    // Its plane faces its first sector, and runs through the cut at x = 0.
    const QVVector westMiddle = (west.bounds.min + west.bounds.max) * 0.5f;
    // The middle of West is (-50, 50, 0), so a unit normal towards -x on a plane through x = 0
    // gives a distance of +50.
    EXPECT_GT(portal.plane.normal.Dot(westMiddle) - portal.plane.dist, 0.0f);
    EXPECT_FLOAT_EQ(portal.plane.normal.Dot(portal.centre) - portal.plane.dist, 0.0f);
    EXPECT_FLOAT_EQ(portal.centre.y, 50);
    // Half the diagonal of the opening, which is 100 high and 200 deep: about 111.8.
    EXPECT_FLOAT_EQ(portal.radius, 0.5f * std::sqrt(100.0f * 100 + 200.0f * 200));
    EXPECT_EQ(west.portals[0], &portal);
    EXPECT_EQ(data.sectors[1].portals[0], &portal);
}

TEST(SectorRecords, LongNamesAreCutToTheBuffer) {
    SectorsSource source = TwoRooms();
    source.sectors[0].name = std::string(600, 'n');
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(source)));
    // One place of the buffer goes to the terminator, so a name of 600 keeps one character less
    // than the buffer size.
    EXPECT_EQ(std::string(data.sectors[0].name), std::string(kSectorNameBufferSize - 1, 'n'));
    // East follows the long name, so reading it right shows that the cut did not put the later
    // names out of step.
    EXPECT_STREQ(data.sectors[1].name, "East");
}

TEST(SectorRecords, APortalNamedByThreeSectorsKeepsTheFirstTwo) {
    SectorsSource source = TwoRooms();
    source.sectors.push_back(BoxSector("Third", {-10, 100, -10}, {10, 110, 10}));
    source.sectors[2].portals = {0};
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(source)));
    const WorldPortal& portal = *data.portals[0];
    EXPECT_EQ(portal.sectors[0], &data.sectors[0]);
    EXPECT_EQ(portal.sectors[1], &data.sectors[1]);
    // The third sector still lists the portal although the portal does not name it back. Code that
    // goes from a sector through a portal cannot assume that the sector is one of the portal's
    // two.
    ASSERT_EQ(data.sectors[2].portalCount, 1u);
    EXPECT_EQ(data.sectors[2].portals[0], &portal);
}

// ---- queries -----------------------------------------------------------------

class SectorQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadBytes(data, Block(TwoRooms()))); }
    const WorldSector* West() const { return &data.sectors[0]; }
    const WorldSector* East() const { return &data.sectors[1]; }
    WorldSectorData data;
};

TEST_F(SectorQueries, PointsFindTheirSectorAndTheSplitGoesAbove) {
    EXPECT_EQ(data.FindSectorAtPoint({-50, 50, 0}), West());
    EXPECT_EQ(data.FindSectorAtPoint({50, 50, 0}), East());
    // On the split: West contains it too, but the tree sends it above.
    EXPECT_TRUE(West()->ContainsPoint({0, 50, 0}));
    EXPECT_EQ(data.FindSectorAtPoint({0, 50, 0}), East());
    // On a plane and on the bounds is inside.
    EXPECT_EQ(data.FindSectorAtPoint({-100, 0, 100}), West());
    EXPECT_EQ(data.FindSectorAtPoint({-50, 100.01f, 0}), nullptr);
    EXPECT_EQ(data.FindSectorAtPoint({-150, 50, 0}), nullptr);
}

TEST(SectorTree, APointOnAnInnerPlaneIsInside) {
    SectorsSource source;
    SectorSource low = BoxSector("Low", {0, 0, 0}, {10, 10, 10});
    // A point is inside when normal times point, less dist, is not negative. At y = 5 that is -5 +
    // 5 = 0, inside; at y = 5.001 it is -0.001, outside.
    low.planes.push_back({{0, -1, 0}, -5});  // y <= 5 inside the bounds
    source.sectors = {low};
    // A single node whose axis is left at its default is both root and leaf.
    SectorNodeSource leaf;
    leaf.sectors = {0};
    source.nodes = {leaf};
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(source)));
    EXPECT_EQ(data.FindSectorAtPoint({5, 5, 5}), &data.sectors[0]);
    EXPECT_EQ(data.FindSectorAtPoint({5, 5.001f, 5}), nullptr);
}

// Box overlap is strict, unlike the point test, which counts a face as inside. The first box
// starts at x = 0, where West ends, so it reports East alone.
TEST_F(SectorQueries, BoxesTouchingOnlyAFaceAreNotReported) {
    const float touchingWestFace[6] = {0, 10, -10, 20, 20, 10};
    EXPECT_EQ(InBox(data, touchingWestFace), std::vector<const WorldSector*>{East()});
    const float across[6] = {-10, 10, -10, 10, 20, 10};
    EXPECT_EQ(InBox(data, across), (std::vector<const WorldSector*>{West(), East()}));
    const float above[6] = {-50, 100, -10, -40, 120, 10};  // touches the ceiling face only
    EXPECT_TRUE(InBox(data, above).empty());
}

// Spheres count a touch: from x = 10 a radius of 10 just reaches West's face at x = 0, and from
// 10.01 it falls short.
TEST_F(SectorQueries, SpheresTouchingAtOnePointAreReported) {
    EXPECT_EQ(InSphere(data, {10, 50, 0}, 10), (std::vector<const WorldSector*>{West(), East()}));
    EXPECT_EQ(InSphere(data, {10.01f, 50, 0}, 10), std::vector<const WorldSector*>{East()});
    // Beyond an edge of the room: a sphere reaching it diagonally (3, 4, 5).
    EXPECT_EQ(InSphere(data, {-103, 50, 104}, 5), std::vector<const WorldSector*>{West()});
    // The nearest point of West is (-100, 50, 100), 3 away in x and 4 in z, so the distance is 5
    // and a radius of 4.99 misses it.
    EXPECT_TRUE(InSphere(data, {-103, 50, 104}, 4.99f).empty());
}

// The load accepts sectors without a tree, but the queries find sectors through the nodes, so here
// even a box around everything comes back empty.
TEST(SectorTree, NoNodesFindNothing) {
    SectorsSource source = TwoRooms();
    source.nodes.clear();
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(source)));
    EXPECT_EQ(data.FindSectorAtPoint({-50, 50, 0}), nullptr);
    const float everything[6] = {-1000, -1000, -1000, 1000, 1000, 1000};
    EXPECT_TRUE(InBox(data, everything).empty());
    EXPECT_TRUE(InSphere(data, {0, 0, 0}, 1000).empty());
}

// A comb: every inner node splits on x and hangs a leaf above it, so a box
// over everything pushes once per inner node: far more than there are sectors.
SectorsSource DeepComb(std::uint32_t innerNodes) {
    SectorsSource source;
    source.sectors.push_back(BoxSector("Only", {-1000, -1000, -1000}, {1000, 1000, 1000}));
    for (std::uint32_t i = 0; i < innerNodes; ++i) {
        SectorNodeSource inner;
        inner.axis = 0;
        inner.split = static_cast<float>(i);
        // The inner nodes come first, so with 40 of them node i goes on to i + 1 and node 39 ends
        // at leaf 80. The leaves above are 40 to 79.
        inner.below = static_cast<std::int32_t>(i + 1 < innerNodes ? i + 1 : innerNodes * 2);
        inner.above = static_cast<std::int32_t>(innerNodes + i);
        source.nodes.push_back(inner);
    }
    // One leaf more than there are inner nodes; the extra one, at twice innerNodes, closes the
    // bottom of the comb.
    for (std::uint32_t i = 0; i <= innerNodes; ++i) {
        SectorNodeSource leaf;
        leaf.sectors = {0};
        source.nodes.push_back(leaf);
    }
    return source;
}

TEST(SectorTree, ATreeDeeperThanTheSectorCountQueriesSafely) {
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(DeepComb(40))));
    const float everything[6] = {-500, -500, -500, 500, 500, 500};
    // The box spans the splits from 0 to 39, so the walk reaches all 41 leaves, and each reports
    // the one sector again. Room for pending nodes sized by the sector count would be far too
    // small.
    EXPECT_EQ(InBox(data, everything).size(), 41u);
    EXPECT_EQ(InSphere(data, {0, 0, 0}, 500).size(), 41u);
    // x = -5 lies below every split, so this walk goes down all 40 inner nodes to the last leaf.
    EXPECT_EQ(data.FindSectorAtPoint({-5, 0, 0}), &data.sectors[0]);
}

TEST(SectorTree, TreesThatReachANodeTwiceAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> children;  // below, above per split node
    };
    // A child of -1 means none. In "two parents" node 0 leads to 1 and 2, and node 1 leads to 2
    // again: there is no cycle, yet a node is reached twice.
    const Case cases[] = {
        {"self loop", {{0, -1}}},
        {"cycle", {{1, -1}, {0, -1}}},
        {"both children alike", {{1, 1}, {-1, -1}}},
        {"two parents", {{1, 2}, {-1, 2}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorsSource source = TwoRooms();
        source.nodes.clear();
        for (const auto& [below, above] : c.children) {
            SectorNodeSource node;
            node.sectors = {0};
            // Setting an axis makes the node a split, so its children count for the check.
            node.axis = 1;
            node.below = below;
            node.above = above;
            source.nodes.push_back(node);
        }
        WorldSectorData data;
        EXPECT_FALSE(LoadBytes(data, Block(source)));
        EXPECT_FALSE(data.IsLoaded());
        EXPECT_EQ(data.sectorCount, 0u);
    }
    // Leaves are never walked through, so what their children say is harmless.
    SectorsSource source = TwoRooms();
    // Node 1 is a leaf. Pointing it back at the root would be a cycle if its children were
    // followed.
    source.nodes[1].below = 0;
    WorldSectorData data;
    EXPECT_TRUE(LoadBytes(data, Block(source)));
}

// ---- bad blocks -------------------------------------------------------------

TEST(SectorLoad, EveryCutOfAValidBlockIsRefused) {
    SectorsSource source = TwoRooms();
    source.sectors.push_back(BoxSector("Attic", {-100, 100, -100}, {100, 150, 100}));
    // With the attic in it, the last node lists two sectors, so cuts can also fall between two
    // references of the same node.
    source.nodes[2].sectors.push_back(2);
    const std::vector<std::uint8_t> bytes = Block(source);
    // The refusal must hold whether or not the stream knows its length.
    for (const bool knownLength : {true, false}) {
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            WorldSectorData data;
            EXPECT_FALSE(LoadBytes(data, {bytes.begin(), bytes.begin() + static_cast<long>(cut)}, knownLength)) << cut;
            EXPECT_FALSE(data.IsLoaded()) << cut;
            EXPECT_EQ(data.sectorCount + data.portalCount + data.nodeCount, 0u) << cut;
        }
    }
    // The whole block loads, so the refusals above come from the cuts and not from the source.
    WorldSectorData data;
    EXPECT_TRUE(LoadBytes(data, bytes));
}

TEST(SectorLoad, IndicesOutOfRangeAndCountsThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        void (*damage)(SectorsSource&, SectorsBlockCounts&);
    };
    // The bad indices sit right at the limits: portal 1 of one, sector 2 of two, child 3 of three,
    // and -2 just past the -1 for no child. The short counts are just as close, such as 11 planes
    // for two rooms of 6. The last two counts are huge, so a size worked out from them in 32 bits
    // could wrap round to something small.
    const Case cases[] = {
        {"portal index", [](SectorsSource& s, SectorsBlockCounts&) { s.sectors[1].portals = {1}; }},
        {"node sector index", [](SectorsSource& s, SectorsBlockCounts&) { s.nodes[1].sectors = {2}; }},
        {"child index", [](SectorsSource& s, SectorsBlockCounts&) { s.nodes[0].above = 3; }},
        {"negative child", [](SectorsSource& s, SectorsBlockCounts&) { s.nodes[0].below = -2; }},
        {"references short", [](SectorsSource&, SectorsBlockCounts& c) { c.nodeSectorReferences = 0; }},
        {"both reference totals short",
         [](SectorsSource&, SectorsBlockCounts& c) { c.sectorPortalReferences = 1, c.nodeSectorReferences = 0; }},
        {"vertices short", [](SectorsSource&, SectorsBlockCounts& c) { c.portalVertices = 3; }},
        {"planes short", [](SectorsSource&, SectorsBlockCounts& c) { c.planes = 11; }},
        {"names short", [](SectorsSource& s, SectorsBlockCounts& c) { s.sectors[0].name = "Western wing", c.nameBytes = 0; }},
        {"sectors beyond the stream", [](SectorsSource&, SectorsBlockCounts& c) { c.sectors = 0x10000000; }},
        {"vertices beyond the stream", [](SectorsSource&, SectorsBlockCounts& c) { c.portalVertices = 0xFFFFFFFF; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectorsSource source = TwoRooms();
        // The counts are taken before the damage, so a case can change the source, the counts or
        // both.
        SectorsBlockCounts counts = CountSectorsBlock(source);
        c.damage(source, counts);
        // A case may rename a sector, so the name bytes are counted again after the damage. A zero
        // is left alone, because "names short" sets it on purpose.
        if (counts.nameBytes != 0) counts.nameBytes = CountSectorsBlock(source).nameBytes;
        CWorldRecordWriter writer;
        // This form writes the counts it is given, even where they contradict the source.
        WriteSectorsBlock(writer, source, counts);
        for (const bool knownLength : {true, false}) {
            WorldSectorData data;
            EXPECT_FALSE(LoadBytes(data, writer.Bytes(), knownLength));
            EXPECT_FALSE(data.IsLoaded());
        }
    }
}

TEST(SectorLoad, PortalsOfMoreThan128VerticesAreRefused) {
    // 128 is the largest count accepted and 129 the first refused.
    for (const std::uint32_t count : {128u, 129u, 1000u}) {
        SectorsSource source = TwoRooms();
        std::vector<QVVector>& vertices = source.portals[0].vertices;
        vertices.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            // The ring lies in the cut at x = 0, with y from 10 to 90 and z from -40 to 40, well
            // within the opening. The number of vertices is then the one thing that differs
            // between the runs.
            vertices.push_back({0, 50 + 40 * std::sin(angle), 40 * std::cos(angle)});
        }
        WorldSectorData data;
        EXPECT_EQ(LoadBytes(data, Block(source)), count <= kMaxPortalVertices) << count;
        EXPECT_EQ(data.IsLoaded(), count <= kMaxPortalVertices) << count;
    }
}

TEST(SectorLoad, AFailedLoadLeavesNothingOfTheOldBlock) {
    WorldSectorData data;
    ASSERT_TRUE(LoadBytes(data, Block(TwoRooms())));
    std::vector<std::uint8_t> bytes = Block(TwoRooms());
    // Just the last byte is missing, so nearly all of the new block is there and still none of it
    // may stay.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(LoadBytes(data, bytes));
    EXPECT_FALSE(data.IsLoaded());
    // West held this point before the second load, so finding nothing shows that the old tree is
    // gone too.
    EXPECT_EQ(data.FindSectorAtPoint({-50, 50, 0}), nullptr);
}

// ---- object links --------------------------------------------------------------

class SectorLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetSectorLinkPool(), nullptr);
        // The pool is shared beyond this fixture, so links are counted from what was in use before
        // the test.
        inUseBefore = GetSectorLinkPool()->GetInUseCount();
        ASSERT_TRUE(LoadBytes(data, Block(TwoRooms())));
    }
    std::uint32_t LinksInUse() const { return GetSectorLinkPool()->GetInUseCount() - inUseBefore; }

    std::uint32_t inUseBefore = 0;
    CountingOwner owner;
    // As members of the fixture, the owner and the sectors outlive the objects declared in a test
    // body, whose destructors unlink them from these sectors.
    WorldSectorData data;
};

TEST_F(SectorLinks, RelinkFollowsTheBoundsAndEveryLinkReturnsToThePool) {
    TestObject model(OBJTYPE_MODEL, owner, {-60, 10, -10}, {-40, 30, 10});
    EXPECT_TRUE(data.RelinkObject(model));
    EXPECT_EQ(LinkedNames(model), std::vector<std::string>{"West"});
    EXPECT_EQ(model.data.sectorLinkCount, 1);

    // The box now runs from x = -60 to 10. Relinking drops the old link before making new ones, so
    // the total is 2 and not 3.
    model.boxMax.x = 10;  // now across the split
    data.RelinkObject(model);
    EXPECT_EQ(model.data.sectorLinkCount, 2);
    EXPECT_EQ(LinksInUse(), 2u);

    TestObject ball(OBJTYPE_OBJECT, owner, {}, {});
    // The box of the ball is empty; its place comes from the sphere, which covers x from 45 to 55
    // and so lies in East alone.
    ball.sphere = true;
    ball.centre = {50, 50, 0};
    ball.sphereRadius = 5;
    data.RelinkObject(ball);
    EXPECT_EQ(LinkedNames(ball), std::vector<std::string>{"East"});
    EXPECT_EQ(LinksInUse(), 3u);
    // East's list holds both objects, newest first.
    ASSERT_NE(data.sectors[1].links, nullptr);
    EXPECT_EQ(data.sectors[1].links->object, &ball);
    EXPECT_EQ(data.sectors[1].links->nextInSector->object, &model);

    // Takes the model out of both rooms. In East it stands behind the ball, so the ball's link
    // must end with no neighbour on either side.
    UnlinkObjectFromSectors(model);
    EXPECT_EQ(model.data.sectorLinks, nullptr);
    EXPECT_EQ(model.data.sectorLinkCount, 0);
    EXPECT_EQ(data.sectors[0].links, nullptr);
    EXPECT_EQ(data.sectors[1].links->object, &ball);
    EXPECT_EQ(data.sectors[1].links->nextInSector, nullptr);
    EXPECT_EQ(data.sectors[1].links->prevInSector, nullptr);
    UnlinkObjectFromSectors(ball);
    EXPECT_EQ(LinksInUse(), 0u);
}

TEST_F(SectorLinks, ObjectsWithoutClientDataAreNotLinked) {
    TestObject bare(OBJTYPE_MODEL, owner, {-60, 10, -10}, {-40, 30, 10});
    bare.clientData = nullptr;
    // Having nothing to link counts as success when relinking, while asking for one particular
    // link below reports failure.
    EXPECT_TRUE(data.RelinkObject(bare));
    EXPECT_FALSE(LinkObjectToSector(bare, data.sectors[0]));
    EXPECT_EQ(data.sectors[0].links, nullptr);
    EXPECT_EQ(LinksInUse(), 0u);
}

TEST_F(SectorLinks, UnloadingUnlinksObjectsStillInSectors) {
    TestObject model(OBJTYPE_MODEL, owner, {-10, 10, -10}, {10, 30, 10});
    data.RelinkObject(model);
    ASSERT_EQ(LinksInUse(), 2u);
    // The model outlives the sectors here. Unloading has to clear the object's side of the links
    // as well, or its destructor would follow links into sectors that are gone.
    data.Unload();
    EXPECT_EQ(model.data.sectorLinks, nullptr);
    EXPECT_EQ(model.data.sectorLinkCount, 0);
    EXPECT_EQ(LinksInUse(), 0u);
}

TEST_F(SectorLinks, OpeningASectorTellsEachLinkedLightOnce) {
    TestObject lamp(OBJTYPE_LIGHT, owner, {-60, 10, -10}, {-40, 30, 10});
    TestObject torch(OBJTYPE_LIGHT, owner, {-10, 10, -10}, {10, 30, 10});  // in both rooms
    TestObject crate(OBJTYPE_MODEL, owner, {-60, 10, -10}, {-40, 30, 10});
    for (TestObject* object : {&lamp, &torch, &crate}) data.RelinkObject(*object);
    WorldSector& west = data.sectors[0];

    // Setting the value it already has tells nobody, and neither does closing; the change from
    // closed to open does. The crate is linked to West too but is not a light, so it gets no call.
    SetSectorPortalsOpen(west, true);  // 1 to 1
    EXPECT_TRUE(owner.moved.empty());
    SetSectorPortalsOpen(west, false);
    EXPECT_EQ(west.portalsOpen, 0);
    EXPECT_TRUE(owner.moved.empty());
    SetSectorPortalsOpen(west, true);  // 0 to 1
    EXPECT_EQ(west.portalsOpen, 1);
    // The torch is also linked to East, but opening West goes through West's links, where the
    // torch stands once.
    EXPECT_EQ(owner.moved, (std::map<const CQVObject*, int>{{&lamp, 1}, {&torch, 1}}));
}

TEST_F(SectorLinks, ASectorListedByTwoNodesLinksAnObjectOnce) {
    SectorsSource source = TwoRooms();
    source.nodes[0].sectors = {0};  // West in the root and in its leaf
    // Loads over the fixture's block, replacing the sectors from SetUp before any object is linked
    // to them.
    ASSERT_TRUE(LoadBytes(data, Block(source)));
    TestObject torch(OBJTYPE_LIGHT, owner, {-60, 10, -10}, {-40, 30, 10});
    const float box[6] = {-60, 10, -10, -40, 30, 10};
    EXPECT_EQ(InBox(data, box).size(), 2u);  // the walk reports it twice
    data.RelinkObject(torch);
    // The relink skips a sector the object is already linked to, so the two reports make one link.
    // A second link would have the light told twice on opening.
    EXPECT_EQ(torch.data.sectorLinkCount, 1);
    EXPECT_EQ(LinksInUse(), 1u);
    WorldSector& west = data.sectors[0];
    SetSectorPortalsOpen(west, false);
    SetSectorPortalsOpen(west, true);
    EXPECT_EQ(owner.moved[&torch], 1);
}

}  // namespace
