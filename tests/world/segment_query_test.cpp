/*
 * Runs segment queries against small worlds built inside each test and checks which object, point,
 * plane and polygon come back. A MoveWorld holds the boxes and BSP models; a test fills a
 * SegmentQuery and hands it to IntersectSegment with the world's tree, or to
 * IntersectSegmentWithObject to ask one object without the tree. Filters get their state through
 * the query's user pointers, not through captures. A miss leaves the result as it was, so the
 * return value has to be checked before the result is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/random.h"
#include "tests/world/support/move_world.h"
#include "world/query/segment_query.h"

namespace {

// Without this bit only main world models can answer, so each test that expects a box to be hit
// has to pass it.
constexpr std::uint32_t kAll = kSegmentQueryAllObjects;

// Sets only the ends and the flags; filters and user pointers keep the defaults of SegmentQuery.
// Tests that need a filter fill their own query instead.
bool Query(const CWorldTree& tree, const QVVector& from, const QVVector& to, std::uint32_t flags,
           SegmentQueryResult& result) {
    SegmentQuery query;
    query.from = from;
    query.to = to;
    query.flags = flags;
    return IntersectSegment(query, result, tree);
}

// A box object from its corners.
CQVObject& BoxFromCorners(MoveWorld& world, const QVVector& lo, const QVVector& hi) {
    // Box takes a centre and half extents: corners {4, -1, -1} and {6, 1, 1} become centre {5, 0,
    // 0} and half size {1, 1, 1}.
    return world.Box((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

void ExpectPlane(const QVPlane& plane, const QVVector& normal, float dist, const char* name) {
    EXPECT_NEAR(plane.normal.x, normal.x, 1e-5f) << name;
    EXPECT_NEAR(plane.normal.y, normal.y, 1e-5f) << name;
    EXPECT_NEAR(plane.normal.z, normal.z, 1e-5f) << name;
    EXPECT_NEAR(plane.dist, dist, 1e-4f) << name;
}

// Each row puts one box in a world of its own and shoots one segment at it. The strict row runs
// along y = 0, exactly on the box's lower y edge, and must miss; a segment that ends exactly on a
// face must miss too. With the start-inside bit the hit is the start point itself and the normal
// opposes the direction of travel: from x = 5 towards +x gives {-1, 0, 0}.
TEST(SegmentQuery, BoxTable) {
    const struct {
        const char* name;
        QVVector lo, hi;
        QVVector from, to;
        std::uint32_t flags;
        bool hits;
        QVVector point;
        QVVector normal;
        // The plane distance is the normal dotted with the hit point: normal {-1, 0, 0} at x = 4
        // gives -4, and {1, 0, 0} at x = 6 gives 6. Rows that miss leave point, normal and dist
        // unread.
        float dist;
    } cases[] = {
        {"x face", {4, -1, -1}, {6, 1, 1}, {0, 0, 0}, {10, 0, 0}, kAll, true, {4, 0, 0}, {-1, 0, 0}, -4},
        {"max x face", {4, -1, -1}, {6, 1, 1}, {10, 0, 0}, {0, 0, 0}, kAll, true, {6, 0, 0}, {1, 0, 0}, 6},
        {"y face", {-1, 4, -1}, {1, 6, 1}, {0, 10, 0}, {0, 0, 0}, kAll, true, {0, 6, 0}, {0, 1, 0}, 6},
        {"z face", {-1, -1, 4}, {1, 1, 6}, {0, 0, 0}, {0, 0, 10}, kAll, true, {0, 0, 4}, {0, 0, -1}, -4},
        {"rectangle is strict", {4, 0, -1}, {6, 1, 1}, {0, 0, 0}, {10, 0, 0}, kAll, false, {}, {}, 0},
        {"ends before the box", {4, -1, -1}, {6, 1, 1}, {0, 0, 0}, {3, 0, 0}, kAll, false, {}, {}, 0},
        {"ends on the face", {4, -1, -1}, {6, 1, 1}, {0, 0, 0}, {4, 0, 0}, kAll, false, {}, {}, 0},
        {"start inside, bit 3 clear", {4, -1, -1}, {6, 1, 1}, {5, 0, 0}, {10, 0, 0}, kAll, false, {}, {}, 0},
        {"start inside, bit 3", {4, -1, -1}, {6, 1, 1}, {5, 0, 0}, {10, 0, 0}, kAll | kSegmentQueryStartInside,
         true, {5, 0, 0}, {-1, 0, 0}, -5},
        {"start on the face, bit 3", {4, -1, -1}, {6, 1, 1}, {4, 0, 0}, {0, 0, 0},
         kAll | kSegmentQueryStartInside, true, {4, 0, 0}, {1, 0, 0}, 4},
        {"only main world models", {4, -1, -1}, {6, 1, 1}, {0, 0, 0}, {10, 0, 0}, 0, false, {}, {}, 0},
    };
    for (const auto& c : cases) {
        MoveWorld world;
        ASSERT_TRUE(world.loaded);
        CQVObject& box = BoxFromCorners(world, c.lo, c.hi);
        SegmentQueryResult result;
        // A marker value: a miss must keep the 77, while a box hit must overwrite it with 0.
        result.surfaceFlags = 77;
        ASSERT_EQ(Query(world.Tree(), c.from, c.to, c.flags, result), c.hits) << c.name;
        if (!c.hits) {
            EXPECT_EQ(result.surfaceFlags, 77u) << c.name;  // untouched
            continue;
        }
        EXPECT_EQ(result.object, &box) << c.name;
        EXPECT_EQ(result.point, c.point) << c.name;
        ExpectPlane(result.plane, c.normal, c.dist, c.name);
        // A box has no polygon to name, so the handle must equal a default one.
        EXPECT_EQ(result.polyHandle, PolyHandle{}) << c.name;
        EXPECT_EQ(result.surfaceFlags, 0u) << c.name;
    }
}

TEST(SegmentQuery, ZeroLengthAndNullObjectHitNothingAndLeaveTheResult) {
    MoveWorld world;
    CQVObject& box = world.Box({0, 0, 0}, {5, 5, 5});
    SegmentQuery query;
    // The start is the box's centre and the start-inside bit is set, so the zero length is what
    // makes these two queries miss.
    query.from = query.to = {0, 0, 0};
    query.flags = kAll | kSegmentQueryStartInside;
    SegmentQueryResult result;
    result.point = {1, 2, 3};
    EXPECT_FALSE(IntersectSegment(query, result, world.Tree()));
    EXPECT_FALSE(IntersectSegmentWithObject(query, result, &box));
    // The segment now has a length, so the null object alone accounts for the next miss.
    query.to = {0, 0, 20};
    EXPECT_FALSE(IntersectSegmentWithObject(query, result, nullptr));
    EXPECT_EQ(result.point, QVVector(1, 2, 3));
    // The same query with a real object hits, which shows that the misses above came from the
    // length and the null pointer. The hit is the start point, as the segment begins inside.
    EXPECT_TRUE(IntersectSegmentWithObject(query, result, &box));
    EXPECT_EQ(result.point, QVVector(0, 0, 0));
}

TEST(SegmentQuery, NearestWinsInEitherOrderAndTheHitFilterPicksTheNext) {
    // The boxes are added in both orders, so an answer that merely followed insertion order would
    // fail one of the passes.
    for (const bool nearFirst : {true, false}) {
        MoveWorld world;
        CQVObject* nearBox = nullptr;
        CQVObject* farBox = nullptr;
        if (nearFirst) {
            nearBox = &world.Box({105, 0, 0}, {1, 1, 1});
            farBox = &world.Box({205, 0, 0}, {1, 1, 1});
        } else {
            farBox = &world.Box({205, 0, 0}, {1, 1, 1});
            nearBox = &world.Box({105, 0, 0}, {1, 1, 1});
        }
        SegmentQueryResult result;
        ASSERT_TRUE(Query(world.Tree(), {0, 0, 0}, {300, 0, 0}, kAll, result)) << nearFirst;
        EXPECT_EQ(result.object, nearBox) << nearFirst;

        SegmentQuery query;
        query.from = {0, 0, 0};
        query.to = {300, 0, 0};
        query.flags = kAll;
        query.hitUser = nearBox;
        // Returning 0 refuses a hit and the search goes on. With the near box refused, the far one
        // answers at its near face, 205 - 1 = 204.
        query.hitFilter = [](CQVObject* object, void* refused) -> std::uint8_t { return object != refused; };
        ASSERT_TRUE(IntersectSegment(query, result, world.Tree()));
        EXPECT_EQ(result.object, farBox) << nearFirst;
        EXPECT_EQ(result.point, QVVector(204, 0, 0));

        // The object filter is asked before the test and skips the object.
        query.hitFilter = nullptr;
        // The object filter reads filterUser while the hit filter reads hitUser. The hit filter is
        // cleared first so that the object filter alone accounts for the far box being chosen.
        query.filterUser = nearBox;
        query.objectFilter = [](CQVObject* object, void* refused) -> std::uint8_t { return object != refused; };
        ASSERT_TRUE(IntersectSegment(query, result, world.Tree()));
        EXPECT_EQ(result.object, farBox) << nearFirst;
    }
}

TEST(SegmentQuery, FlaggedOnlyQueriesWantFlags0x10Or0x20) {
    MoveWorld world;
    world.Box({50, 0, 0}, {1, 1, 1}, 0x400);  // in the tree, neither bit
    CQVObject& visible = world.Box({80, 0, 0}, {1, 1, 1}, 0x10);
    SegmentQueryResult result;
    ASSERT_TRUE(Query(world.Tree(), {0, 0, 0}, {100, 0, 0}, kAll, result));
    EXPECT_EQ(result.point.x, 49.0f);
    // The box at 50 is still nearer, but its 0x400 flag does not qualify, so the query passes it
    // and reaches the one at 80.
    ASSERT_TRUE(Query(world.Tree(), {0, 0, 0}, {100, 0, 0}, kAll | kSegmentQueryFlaggedOnly, result));
    EXPECT_EQ(result.object, &visible);
}

// Slabs of the given y ranges over [-100, 100] in x and z, their faces
// carrying the texture flags.
std::vector<Brush> Slabs(const std::vector<std::pair<float, float>>& ranges, std::uint16_t textureFlags = 0) {
    std::vector<Brush> brushes;
    for (const auto& [lo, hi] : ranges) {
        brushes.push_back(BoxBrush({-100, lo, -100}, {100, hi, 100}).WithFlags(1, textureFlags));
    }
    return brushes;
}

TEST(SegmentQuery, WorldModelHitsCarryTheirPolygon) {
    MoveWorld world;
    // The main world model flag lets this model answer below even though neither query sets the
    // all-objects bit.
    CWorldModelObject& model = world.Model(Slabs({{0, 10}}, 0x55), kFlagSolid, OBJTYPE_WORLDMODEL,
                                           kBspFlagMainWorldModel);
    SegmentQueryResult result;
    ASSERT_TRUE(Query(world.Tree(), {5, 50, 5}, {5, -50, 5}, kSegmentQueryPolygons, result));
    EXPECT_EQ(result.object, &model);
    EXPECT_NEAR(result.point.y, 10.0f, 1e-4f);
    ExpectPlane(result.plane, {0, 1, 0}, 10, "top");
    EXPECT_EQ(result.surfaceFlags, 0x55u);
    ASSERT_TRUE(result.polyHandle.IsValid());
    EXPECT_EQ(result.polyHandle.bspIndex, model.bsp->index);
    // Takes the handle back to the polygon it names, which must be the slab's top, the face the
    // falling segment enters.
    const WorldPoly* const poly = model.TransformFromBsp(result.polyHandle);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(*poly->normal, QVVector(0, 1, 0));

    // Without bit 2 no handle, but the surface flags still come along.
    ASSERT_TRUE(Query(world.Tree(), {5, 50, 5}, {5, -50, 5}, 0, result));
    // The result still held the valid handle of the first query, so this hit must have reset it.
    EXPECT_EQ(result.polyHandle, PolyHandle{});
    EXPECT_EQ(result.surfaceFlags, 0x55u);
}

TEST(SegmentQuery, ABoxNearerThanAPolygonFoundFirstHasNoPolygon) {
    MoveWorld world;
    // The main world model sits at the tree's root and is met first.
    world.Model({BoxBrush({80, -50, -50}, {90, 50, 50}).WithFlags(1, 0x55)}, kFlagSolid, OBJTYPE_WORLDMODEL,
                kBspFlagMainWorldModel);
    CQVObject& box = world.Box({50, 0, 0}, {1, 1, 1});
    SegmentQueryResult result;
    ASSERT_TRUE(Query(world.Tree(), {0, 0, 0}, {100, 0, 0}, kAll | kSegmentQueryPolygons, result));
    EXPECT_EQ(result.object, &box);
    // The wall's 0x55 and its handle must not survive once the box, hit at x = 49, replaces the
    // wall at x = 80.
    EXPECT_EQ(result.surfaceFlags, 0u);
    EXPECT_EQ(result.polyHandle, PolyHandle{});
    // Without bit 0 the box takes no part: the wall is the answer.
    ASSERT_TRUE(Query(world.Tree(), {0, 0, 0}, {100, 0, 0}, kSegmentQueryPolygons, result));
    EXPECT_NE(result.object, &box);
    EXPECT_NEAR(result.point.x, 80.0f, 1e-4f);
    EXPECT_EQ(result.surfaceFlags, 0x55u);
    EXPECT_TRUE(result.polyHandle.IsValid());
}

TEST(SegmentQuery, APolygonFilterLetsTheSegmentThroughToWhatLiesBelow) {
    MoveWorld world;
    world.Model(Slabs({{0, 10}, {-100, -90}}), kFlagSolid, OBJTYPE_WORLDMODEL, kBspFlagMainWorldModel);
    SegmentQuery query;
    query.from = {5, 50, 5};
    query.to = {5, -200, 5};
    query.flags = kSegmentQueryPolygons;
    // The slab tops lie at y = 10 and y = -90. The filter refuses the first and accepts the
    // second, so the segment carries on through the upper slab.
    query.polyFilter = [](PolyHandle, void*, const QVVector& point) -> std::uint8_t { return point.y < -50.0f; };
    SegmentQueryResult result;
    ASSERT_TRUE(IntersectSegment(query, result, world.Tree()));
    EXPECT_NEAR(result.point.y, -90.0f, 1e-4f);
    // Without bit 2 the filter is not asked.
    query.flags = 0;
    // The filter is still set and would refuse y = 10, so a hit there proves that it was not
    // called.
    ASSERT_TRUE(IntersectSegment(query, result, world.Tree()));
    EXPECT_NEAR(result.point.y, 10.0f, 1e-4f);
}

// Every front face the segment crosses reaches a refusing filter, nearest
// first, and the query then hits nothing: what occlusion tests rely on.
TEST(SegmentQuery, ARefusingPolygonFilterSeesEveryFrontFaceNearestFirst) {
    MoveWorld world;
    world.Model(Slabs({{0, 10}, {-60, -50}, {-120, -110}}));
    struct Seen {
        std::vector<QVVector> points;
        std::vector<PolyHandle> handles;
    } seen;
    SegmentQuery query;
    query.from = {5, 50, 5};
    query.to = {5, -200, 5};
    query.flags = kSegmentQueryAllObjects | kSegmentQueryFlaggedOnly | kSegmentQueryPolygons;
    query.filterUser = &seen;
    query.polyFilter = [](PolyHandle handle, void* user, const QVVector& point) -> std::uint8_t {
        static_cast<Seen*>(user)->points.push_back(point);
        static_cast<Seen*>(user)->handles.push_back(handle);
        return 0;
    };
    SegmentQueryResult result;
    EXPECT_FALSE(IntersectSegment(query, result, world.Tree()));
    // The segment crosses six horizontal faces, but the three bottoms face away from it and are
    // not reported. The assert also guards the indexing below.
    ASSERT_EQ(seen.points.size(), 3u);
    const float tops[3] = {10, -50, -110};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen.points[i].y, tops[i], 1e-4f) << i;
        EXPECT_TRUE(seen.handles[i].IsValid()) << i;
    }
}

TEST(SegmentQuery, APolygonSeenFromBehindIsPassed) {
    // One wall polygon facing -x, nothing behind or in front of it solid.
    MoveWorld world;
    // The loaded BSP is kept in the world's own list, because the model made from it further down
    // refers to it.
    LoadedBsp& loaded = world.bsps.emplace_back();
    loaded.normals = {{-1, 0, 0}};
    BspSource source;
    source.vertices = {{50, -50, -50}, {50, -50, 50}, {50, 50, 50}, {50, 50, -50}};
    BspSourcePoly wall;
    wall.flags = kPolyFlagBoxCollision;
    // The normal {-1, 0, 0} dotted with any of the vertices, all at x = 50, gives -50.
    wall.distance = -50;
    wall.vertexIndices = {0, 1, 2, 3};
    source.polys = {wall};
    source.nodes = {{0, -1, -1}};
    source.root = 0;
    source.FitBox();
    ASSERT_TRUE(loaded.Load(WriteBsp(source)));
    ASSERT_TRUE(BspPolygonsAreSound(source, loaded.normals));
    // Placed at the BSP's own centre, the wall stays at the coordinates written above, hence the
    // hits at x = 50.
    CWorldModelObject& model = world.Model(loaded.bsp, loaded.bsp.GetCentre());

    SegmentQuery query;
    query.flags = kAll;
    SegmentQueryResult result;
    query.from = {0, 0, 0};
    query.to = {100, 0, 0};
    ASSERT_TRUE(IntersectSegmentWithObject(query, result, &model));
    EXPECT_NEAR(result.point.x, 50.0f, 1e-4f);
    query.from = {100, 0, 0};
    query.to = {0, 0, 0};
    EXPECT_FALSE(IntersectSegmentWithObject(query, result, &model));

    // Starts within the plane's tolerance: only one in front of the plane,
    // moving through it, hits; one on the plane or behind it, moving back or
    // along it, passes.
    const struct {
        // The signed distance to the plane is 50 - x: a start at 49.995 is 0.005 in front, one at
        // 50.005 is 0.005 behind.
        float fromX;
        float toX;
        float toY;
        bool hits;
    } starts[] = {
        {49.995f, 100, 0, true}, {50, 100, 0, false},    {50.005f, 100, 0, false}, {50.01f, 100, 0, false},
        {50, 50.2f, 0, false},   {50.005f, 50.005f, 40, false}, {49.995f, 49.995f, 40, false},
    };
    for (const auto& c : starts) {
        query.from = {c.fromX, 0, 0};
        query.to = {c.toX, c.toY, 0};
        const bool hit = IntersectSegmentWithObject(query, result, &model);
        EXPECT_EQ(hit, c.hits) << c.fromX << " to " << c.toX;
        if (hit) {
            // A start this close to the plane must not yield a point behind itself; the hitting
            // row travels towards +x, so x may not drop below fromX.
            EXPECT_GE(result.point.x, c.fromX) << c.fromX;
        }
    }
}

// A world model moved and turned, its BSP in its own space, answers as the
// same geometry written in world space does.
TEST(SegmentQuery, AnOwnSpaceModelMatchesTheSameGeometryInWorldSpace) {
    const std::vector<Brush> shape = {BoxBrush({-60, -10, -30}, {60, 10, 30}), RampBrush({20, 10, -30}, {60, 40, 30})};
    const QVRotation rotation = quat_FromEuler(0.3f, 0.7f, 0.1f);
    const QVVector at{300, 20, -150};

    MoveWorld world;
    const WorldBsp& local = world.Bsp(shape, true);
    // The second model is built from this one's objectToWorld, so this one has to be placed first.
    CWorldModelObject& moved = world.Model(local, at, rotation);
    // The same brushes taken through the model's placement.
    const std::vector<Brush> placed = PlaceBrushes(shape, moved.objectToWorld);
    CWorldModelObject& fixed = world.Model(placed, kFlagSolid);

    // The fixed seed makes each run shoot the same 400 segments, so a failing index can be
    // reproduced.
    CRandom random(7);
    const auto pick = [&](float spread) {
        return at + QVVector{static_cast<float>(random.NextUnit() * 2 - 1) * spread,
                             static_cast<float>(random.NextUnit() * 2 - 1) * spread,
                             static_cast<float>(random.NextUnit() * 2 - 1) * spread};
    };
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        SegmentQuery query;
        // Through the middle, mostly.
        query.from = pick(150);
        // Mirrors the start through the model's position and adds a jitter of up to 40 per axis,
        // so the segment's midpoint stays within about 20 per axis of that position.
        query.to = at * 2.0f - query.from + (pick(40) - at);
        query.flags = kAll;
        SegmentQueryResult a;
        SegmentQueryResult b;
        // Both models fill the same space, so each is asked by itself; a tree query would return
        // just one answer.
        const bool hitA = IntersectSegmentWithObject(query, a, &moved);
        const bool hitB = IntersectSegmentWithObject(query, b, &fixed);
        ASSERT_EQ(hitA, hitB) << i;
        if (!hitA) continue;
        ++hits;
        EXPECT_LT(VectorDist(a.point, b.point), 0.01f) << i;
        EXPECT_TRUE(Float4NearlyEqual(a.plane, b.plane, 0.01f)) << i;
    }
    // Two models that both missed would also agree, so more than half of the segments must really
    // hit.
    EXPECT_GT(hits, 200);
}

}  // namespace

namespace {

// Thousands of levels, each holding its place while the nearer ones are
// searched: no recursion, no fixed stack.
TEST(SegmentQuery, ADeepBspIsSearchedNearestFirstToTheEnd) {
    constexpr std::uint32_t kWalls = 5000;
    MoveWorld world;
    LoadedBsp& loaded = world.bsps.emplace_back();
    loaded.normals = {{-1, 0, 0}};
    ASSERT_TRUE(loaded.Load(WriteBsp(WallChainBsp(kWalls, 10, kPolyFlagBoxCollision))));
    // The depth equals the number of walls, so the tree is a single chain with one wall on each
    // level.
    ASSERT_EQ(loaded.bsp.depth, kWalls);
    CWorldModelObject& model = world.Model(loaded.bsp, loaded.bsp.GetCentre());

    std::vector<float> seen;
    SegmentQuery query;
    query.from = {-1, 0, 0};
    // Ends one unit past the last wall, so the segment crosses the whole chain.
    query.to = {kWalls + 1.0f, 0, 0};
    query.flags = kAll | kSegmentQueryPolygons;
    query.filterUser = &seen;
    query.polyFilter = [](PolyHandle, void* user, const QVVector& point) -> std::uint8_t {
        static_cast<std::vector<float>*>(user)->push_back(point.x);
        return point.x >= 4000.0f;
    };
    SegmentQueryResult result;
    ASSERT_TRUE(IntersectSegmentWithObject(query, result, &model));
    EXPECT_NEAR(result.point.x, 4000.0f, 1e-3f);
    // The walls stand one unit apart from x = 1, so the filter refuses 3999 of them and accepts
    // the 4000th. Exactly 4000 calls means that no wall beyond the accepted one was offered.
    ASSERT_EQ(seen.size(), 4000u);
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_NEAR(seen[i], static_cast<float>(i + 1), 1e-3f) << i;
}

}  // namespace
