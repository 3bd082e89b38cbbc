/*
 * Checks the box tests used against world models, from whole models down to single planes and
 * segments. IntersectBoxWithWorldModel is asked in two ways: whether a box touches flagged
 * polygons, or, for containers, whether it reaches into the solid. Below it, polygon sweeps, plane
 * classifiers and the segment test are checked against cases worked out by hand. The last test
 * compares a turned model in its own space with the same brushes placed in the world, which
 * exercises the transforms and both ways of asking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/random.h"
#include "tests/world/support/move_world.h"
#include "world/move/bsp_box_tests.h"

namespace {

QVBox BoxAt(const QVVector& centre, const QVVector& half) { return {centre - half, centre + half}; }

TEST(BspBoxTest, PolygonsTakePartOnlyWithFlagBitZero) {
    MoveWorld world;
    CWorldModelObject& off = world.Model({BoxBrush({-50, 0, -50}, {50, 10, 50}).WithFlags(0, 0)});
    CWorldModelObject& on = world.Model({BoxBrush({-50, 0, -50}, {50, 10, 50}).WithFlags(1, 0)});
    for (const float depth : {9.0f, 5.0f, 1.0f, -1.0f}) {
        const QVBox box = BoxAt({0, 10 + depth, 0}, {4, 2, 4});
        EXPECT_FALSE(IntersectBoxWithWorldModel(off, box, false)) << depth;
        // The box reaches 2 above and below its centre, so it meets the top at y = 10 only when
        // the centre is less than 2 from it. Depths 9 and 5 hang clear, while 1 and -1 straddle
        // the surface.
        EXPECT_EQ(IntersectBoxWithWorldModel(on, box, false), depth < 2.0f && depth > -2.0f) << depth;
    }
}

TEST(BspBoxTest, ContainersAreTouchedInTheirSolidOthersOnlyThroughPolygons) {
    MoveWorld world;
    const std::vector<Brush> water = {BoxBrush({-100, -100, -100}, {100, 0, 100})};
    CWorldModelObject& container = world.Model(water, kFlagSolid, OBJTYPE_CONTAINER);
    CWorldModelObject& model = world.Model(water, kFlagSolid, OBJTYPE_WORLDMODEL);
    const struct {
        const char* name;
        QVBox box;
        bool inSolid;
        bool touchesPolygon;
    } cases[] = {
        {"deep inside", BoxAt({0, -50, 0}, {10, 10, 10}), true, false},
        {"across the surface", BoxAt({0, 0, 0}, {10, 10, 10}), true, true},
        {"above", BoxAt({0, 50, 0}, {10, 10, 10}), false, false},
        {"just above the surface", BoxAt({0, 10.5f, 0}, {10, 10, 10}), false, false},
        {"beside", BoxAt({150, -50, 0}, {10, 10, 10}), false, false},
    };
    for (const auto& c : cases) {
        // The deep box spans y = -60 to -40 and meets no face, so only the container, asked about
        // its solid, reports it. The one at 10.5 clears the surface by 0.5 and neither reports it.
        EXPECT_EQ(IntersectBoxWithWorldModel(container, c.box, true), c.inSolid) << c.name;
        EXPECT_EQ(IntersectBoxWithWorldModel(model, c.box, false), c.touchesPolygon) << c.name;
    }
}

// A polygon of many vertices: a disc of 255 on the floor plane.
TEST(BspBoxTest, PolygonsOfEveryVertexCountAreTested) {
    MoveWorld world;
    LoadedBsp& loaded = world.bsps.emplace_back();
    loaded.normals = {{0, 1, 0}};
    BspSource source;
    BspSourcePoly disc;
    // Without this flag box tests would pass the disc by, whatever its shape.
    disc.flags = kPolyFlagBoxCollision;
    // The largest vertex count a polygon can have, so a walk round the rim with too narrow a
    // counter or buffer would fail here.
    constexpr std::uint32_t kVertices = 255;
    for (std::uint32_t i = 0; i < kVertices; ++i) {
        // Counter-clockwise seen from above.
        const float angle = -2.0f * 3.14159265f * static_cast<float>(i) / kVertices;
        source.vertices.push_back({100 * std::cos(angle), 0, 100 * std::sin(angle)});
        disc.vertexIndices.push_back(i);
    }
    source.polys = {disc};
    // One node is enough: the disc's plane with solid on one side and open space on the other.
    source.nodes = {{0, kBspIndexSolidLeaf, kBspIndexEmptyLeaf}};
    source.root = 0;
    // The bounds come from the vertices, so this has to follow the loop that adds them.
    source.FitBox();
    ASSERT_TRUE(BspPolygonsAreSound(source, loaded.normals));
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    CWorldModelObject& model = world.Model(loaded.bsp, loaded.bsp.GetCentre());
    const struct {
        const char* name;
        QVBox box;
        bool touches;
    } cases[] = {
        {"through the middle (no vertex, no edge)", BoxAt({0, 0, 0}, {10, 10, 10}), true},
        {"around a vertex", BoxAt({100, 0, 0}, {2, 2, 2}), true},
        {"across an edge only", BoxAt({0, 0, 100}, {3, 1, 3}), true},
        {"outside the rim on the plane", BoxAt({80, 0, 80}, {3, 3, 3}), false},
        {"above", BoxAt({0, 20, 0}, {10, 10, 10}), false},
    };
    // The rim case needs the round outline: the box corner nearest the middle is at (77, 77),
    // about 109 out and past the radius of 100, though inside the square around the disc.
    for (const auto& c : cases) EXPECT_EQ(IntersectBoxWithWorldModel(model, c.box, false), c.touches) << c.name;
}

// The top of a slab, y = 0 over x and z in [-10, 10], against a moving box
// of half size 1: the contact opens when the last separating axis closes.
TEST(BspBoxTest, SweptBoxesMeetAPolygonWhereTheLastAxisCloses) {
    MoveWorld world;
    CWorldModelObject& slab = world.Model({BoxBrush({-10, -2, -10}, {10, 0, 10})});
    const WorldPoly* top = nullptr;
    for (std::uint32_t i = 0; i < slab.bsp->nodeCount; ++i) {
        const WorldPoly* const poly = slab.bsp->nodes[i].poly;
        // Some nodes may carry no polygon or no normal, so both pointers are checked before the
        // comparison.
        if (poly && poly->normal && *poly->normal == QVVector(0, 1, 0)) top = poly;
    }
    ASSERT_NE(top, nullptr);
    const struct {
        const char* name;
        QVVector start;
        QVVector path;
        bool startsInside;
        bool hit;
        QVPlane plane;
    } cases[] = {
        {"dropping onto it", {0, 5, 0}, {0, -10, 0}, false, true, {{0, 1, 0}, 0}},
        {"into its edge from the side", {13, -0.5f, 0}, {-10, 0, 0}, false, true, {{1, 0, 0}, 10}},
        {"over the corner: y closes last", {12, 3, 0}, {-4, -4, 0}, false, true, {{0, 1, 0}, 0}},
        {"across it at the start", {0, 0.5f, 0}, {5, 0, 0}, true, false, {}},
        {"rising away", {0, 5, 0}, {0, 10, 0}, false, false, {}},
        {"dropping past its edge", {13, 5, 0}, {0, -10, 0}, false, false, {}},
        {"stopping short", {0, 5, 0}, {0, -3.5f, 0}, false, false, {}},
    };
    // An axis closes when the box first overlaps the polygon along it. Over the corner, x closes
    // at (12 - 11) / 4 = 0.25 and y at (3 - 1) / 4 = 0.5, so y is last and the contact plane is
    // the top. From the side, y overlaps from the start and x closes at (13 - 11) / 10 = 0.2,
    // which gives the edge plane x = 10.
    for (const auto& c : cases) {
        const BoxPolygonContact contact = SweepBoxAgainstPolygon(*top, nullptr, c.start, c.path, {1, 1, 1});
        EXPECT_EQ(contact.startsInside, c.startsInside) << c.name;
        EXPECT_EQ(contact.hit, c.hit) << c.name;
        // Without a hit there is no plane to compare, and a box that already overlaps at the start
        // counts as startsInside, not as a hit.
        if (!c.hit) continue;
        EXPECT_EQ(contact.plane.normal, c.plane.normal) << c.name;
        EXPECT_NEAR(contact.plane.dist, c.plane.dist, 1e-5f) << c.name;
    }
}

TEST(BspBoxTest, WalksHoldAnyNumberOfPendingNodes) {
    // Each wall leaves a node waiting while the walk goes deeper, so the walk has to hold
    // thousands at once without dropping one.
    constexpr std::uint32_t kWalls = 3000;
    MoveWorld world;
    LoadedBsp& loaded = world.bsps.emplace_back();
    loaded.normals = {{-1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(loaded.Load(WriteBsp(PendingChainBsp(kWalls))));
    CWorldModelObject& model = world.Model(loaded.bsp, loaded.bsp.GetCentre());
    // The box ends at x = 3000.5, just past the wall that is reached last, so a hit is found only
    // if the pending nodes survive to the end. The shorter box stops at 2999.5 and must come back
    // empty.
    const QVBox across{{0.5f, -1, -1}, {kWalls + 0.5f, 1, 1}};
    EXPECT_TRUE(IntersectBoxWithWorldModel(model, across, false));
    EXPECT_TRUE(IntersectBoxWithWorldModel(model, across, true));
    // Short of the first wall's back: nothing after unwinding it all.
    const QVBox shorter{{0.5f, -1, -1}, {kWalls - 0.5f, 1, 1}};
    EXPECT_FALSE(IntersectBoxWithWorldModel(model, shorter, false));
    EXPECT_FALSE(IntersectBoxWithWorldModel(model, shorter, true));
}

// Classes 0 to 5 are the planes facing +x, -x, +y, -y, +z and -z, and 6 is any other direction.
// The distance is that of the box's nearest point: normal · centre - dist - extent, with an extent
// of 2 on an axis. For a centre at x = 10 and a plane at 5 it is 10 - 5 - 2 = 3. A result of
// exactly 0 counts as in front.
TEST(BspBoxTest, ClassifiersByAxisClass) {
    struct Case {
        const char* name;
        int axisClass;
        QVPlane plane;
        QVVector centre;
        int side;
        float distance;  // nearest point; NAN when the sphere decides
    };
    const float c = std::sqrt(0.5f);
    const Case cases[] = {
        {"+x in front", 0, {{1, 0, 0}, 5}, {10, 0, 0}, kBoxInFront, 3},
        {"+x behind", 0, {{1, 0, 0}, 5}, {2, 0, 0}, kBoxBehind, -5},
        {"+x straddles", 0, {{1, 0, 0}, 5}, {5, 0, 0}, kBoxStraddles, -2},
        {"+x touching counts as in front", 0, {{1, 0, 0}, 5}, {7, 0, 0}, kBoxInFront, 0},
        {"-x in front", 1, {{-1, 0, 0}, 5}, {-10, 0, 0}, kBoxInFront, 3},
        {"+y behind", 2, {{0, 1, 0}, 0}, {0, -3, 0}, kBoxBehind, -5},
        {"-y straddles", 3, {{0, -1, 0}, 0}, {0, 1, 0}, kBoxStraddles, -3},
        {"+z in front", 4, {{0, 0, 1}, -10}, {0, 0, -7}, kBoxInFront, 1},
        {"-z straddles", 5, {{0, 0, -1}, -10}, {0, 0, 11}, kBoxStraddles, -3},
        {"-z behind", 5, {{0, 0, -1}, -10}, {0, 0, 13}, kBoxBehind, -5},
        {"oblique far in front", 6, {{c, c, 0}, 0}, {100, 100, 0}, kBoxInFront, NAN},
        {"oblique far behind", 6, {{c, c, 0}, 0}, {-100, -100, 0}, kBoxBehind, NAN},
        {"oblique near in front", 6, {{c, c, 0}, 0}, {2.2f, 2.2f, 0}, kBoxInFront, 4.4f * c - 4 * c},
        {"oblique near behind", 6, {{c, c, 0}, 0}, {-2.2f, -2.2f, 0}, kBoxBehind, -4.4f * c - 4 * c},
        {"oblique straddles", 6, {{c, c, 0}, 0}, {1, 1, 0}, kBoxStraddles, 2 * c - 4 * c},
    };
    for (const Case& k : cases) {
        // Neither 0 nor 1, so the checks below show that the classifier wrote the flag itself.
        std::uint8_t valid = 7;
        BoxPlaneRecord record;
        record.plane = k.plane;
        // The half diagonal is about 3.46, and the extra 0.01 keeps the sphere just outside the
        // corners. A centre 141 from an oblique plane is settled by this sphere; one at 3.11 is
        // within 3.47 and needs the box extent, 2.83, which leaves 0.28 in front.
        record.sphere.radius = std::sqrt(4 + 4 + 4.0f) + 0.01f;
        record.SetBox(k.centre, {2, 2, 2});
        record.distanceValid = &valid;
        record.distance = 1234;
        EXPECT_EQ(BoxPlaneClassifiers[k.axisClass](record), k.side) << k.name;
        if (std::isnan(k.distance)) {
            // When the sphere decides, no nearest distance is worked out and the flag says so; the
            // distance must not be read then.
            EXPECT_EQ(valid, 0) << k.name;
        } else {
            EXPECT_EQ(valid, 1) << k.name;
            EXPECT_NEAR(record.distance, k.distance, 1e-5f) << k.name;
            EXPECT_NEAR(BoxPlaneNearestDistance(k.plane, k.centre, {2, 2, 2}), k.distance, 1e-5f) << k.name;
        }
    }
}

TEST(BspBoxTest, SegmentsAgainstBoxesBySeparatingAxes) {
    const QVVector half{1, 1, 1};
    const struct {
        const char* name;
        QVVector p0, p1;
        bool overlaps;
    } cases[] = {
        {"through", {-5, 0, 0}, {5, 0, 0}, true},
        {"inside", {0.1f, 0, 0}, {0.2f, 0, 0}, true},
        {"short of it", {-5, 0, 0}, {-2, 0, 0}, false},
        {"along a face", {-5, 1, 0}, {5, 1, 0}, true},
        {"passing a corner", {-2, 0, 4.5f}, {4.5f, 0, -2}, false},
        {"clipping a corner", {-2, 0, 3.5f}, {3.5f, 0, -2}, true},
        {"diagonal miss above", {-3, 2.1f, -3}, {3, 2.1f, 3}, false},
    };
    // The two corner cases overlap the box on x and z taken alone, so only the axis across the
    // segment tells them apart. The box corner has x + z = 2: a line at 2.5 misses it and one at
    // 1.5 cuts it. Touching a face, as at y = 1, counts as overlap.
    for (const auto& c : cases) EXPECT_EQ(SegmentOverlapsBox(c.p0, c.p1, half, {}), c.overlaps) << c.name;
}

// Moved and turned, in its own space: the same answers as the same geometry
// in world space.
TEST(BspBoxTest, AnOwnSpaceModelMatchesTheSameGeometryInWorldSpace) {
    const std::vector<Brush> shape = {BoxBrush({-60, -10, -30}, {60, 10, 30}), RampBrush({20, 10, -30}, {60, 40, 30})};
    const QVRotation rotation = quat_FromEuler(0.3f, 0.7f, 0.1f);
    const QVVector at{300, 20, -150};
    for (const ObjectType type : {OBJTYPE_WORLDMODEL, OBJTYPE_CONTAINER}) {
        MoveWorld world;
        const WorldBsp& local = world.Bsp(shape, true);
        CWorldModelObject& moved = world.Model(local, at, rotation, kFlagSolid, type);
        // The fixed model uses the moved one's own matrix, so both describe the same place and
        // differ only in the space they are stored in.
        const std::vector<Brush> placed = PlaceBrushes(shape, moved.objectToWorld);
        CWorldModelObject& fixed = world.Model(placed, kFlagSolid, type);
        const bool container = type == OBJTYPE_CONTAINER;
        // Seeded afresh for each type, so containers and world models face the same 400 boxes.
        CRandom random(11);
        const auto unit = [&] { return static_cast<float>(random.NextUnit() * 2 - 1); };
        int touching = 0;
        for (int i = 0; i < 400; ++i) {
            // Centres range up to 90, 60 and 90 from the model's position and half sizes run from
            // 5 to 15, which mixes hits, near misses and clear misses.
            const QVBox box = BoxAt(at + QVVector{unit() * 90, unit() * 60, unit() * 90},
                                    {5 + 10 * std::fabs(unit()), 5 + 10 * std::fabs(unit()), 5 + 10 * std::fabs(unit())});
            const bool a = IntersectBoxWithWorldModel(moved, box, container);
            ASSERT_EQ(a, IntersectBoxWithWorldModel(fixed, box, container)) << i << " " << container;
            touching += a ? 1 : 0;
        }
        // Both answers have to turn up often among the 400 boxes; otherwise two models that always
        // agreed on one answer would pass.
        EXPECT_GT(touching, 60) << container;
        EXPECT_LT(touching, 340) << container;
    }
}

}  // namespace
