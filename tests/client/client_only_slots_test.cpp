// The client interface's own slots and members: the world-model polygon
// query over a box, the performance query on injected clocks, the session
// answers without a session, cameras, engine hooks, particle blockers,
// server console values and the version call.
#include <gtest/gtest.h>

#include "qv_custom_render.h"
#include "qv_draw_prim.h"
#include "qv_renderer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/interface/client_container_slots.h"
#include "client/interface/client_interface.h"
#include "client/interface/client_sector_slots.h"
#include "client/interface/performance_query.h"
#include "client/interface/world_model_polygons.h"
#include "client/manager/client_mgr.h"
#include "core/base/wide_format.h"
#include "core/console/console_state.h"
#include "core/errors/error_settings.h"
#include "core/os/os_system.h"
#include "core/startup/client_globals.h"
#include "net/manager/net_mgr.h"
#include "objects/base/object_mgr.h"
#include "objects/kinds/camera_object.h"
#include "platform/window/fake_window.h"
#include "core/startup/main_window.h"
#include "render/render_bridge.h"
#include "support/byte_in_stream.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tools/world/blocker_writer.h"
#include "tools/world/bsp_writer.h"
#include "world/blockers/particle_blocker_data.h"
#include "world/bsp/world_bsp.h"
#include "world/bsp/world_model_object.h"
#include "world/sectors/world_sectors.h"

namespace {

// A quiet NaN compares unequal to everything, itself included, so tests that feed it in check that
// a stored value stayed put instead of comparing with the NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Distance from the centre of a 2 by 2 face to its corners: sqrt(1 + 1). MakeBox uses it as the
// face radius, and the corner-cut row uses it to normalise its plane.
const float kRoot2 = std::sqrt(2.0f);

// A hand-made world-model BSP: one node per polygon, each in front of
// empty space and behind the next, so the polygons bound a convex solid.
class HandBsp {
public:
    // Polygon i gets index i; flags as given.
    void Add(std::vector<QVVector> vertices, QVVector normal, float distance, float radius, std::uint8_t flags = 0) {
        // The corner count shares one word with the polygon index and has the low 8 bits, so a
        // polygon here can have at most 255 corners. The largest one used has 200.
        const std::uint32_t n = static_cast<std::uint32_t>(vertices.size());
        // The polygon keeps the address of this copy, not the value. A deque keeps references to
        // its elements valid when more are pushed at the end; a vector could move them on the next
        // Add.
        normals_.push_back(normal);
        QVVector centre;
        for (QVVector& v : vertices) {
            points_.push_back(v);
            centre = centre + v * (1.0f / static_cast<float>(n));
        }
        // The vertex pointers lie in the same block as the polygon, so the block is sized for n of
        // them. Counting in 64-bit words keeps it aligned for pointers, and the + 1 makes up for
        // what the division by 8 drops.
        auto& block = blocks_.emplace_back(new std::uint64_t[WorldPoly::BlockSize(n) / 8 + 1]);
        WorldPoly* const poly = new (block.get()) WorldPoly;
        // polys_ does not hold this polygon yet, so its size is the new index. The sixth box face
        // packs as 4 | (5 << 8) = 1284.
        poly->countAndIndex = n | (static_cast<std::uint32_t>(polys_.size()) << 8);
        poly->flags = flags;
        poly->centre = centre;
        poly->radius = radius;
        poly->distance = distance;
        poly->normal = &normals_.back();
        // The corners just pushed are the last n of points_. For the third box face, points_ has
        // 12 entries and n is 4, so the pointers go to entries 8 to 11.
        for (std::uint32_t i = 0; i < n; ++i) poly->Vertices()[i] = &points_[points_.size() - n + i];
        polys_.push_back(poly);
    }
    // Call this once, after the last Add. It hands out the addresses of vector storage and of the
    // bsp member itself, so a later Add could leave bsp.polys stale, and the object must not be
    // moved afterwards.
    void Finish() {
        // The nodes get their full size before any address is taken, because each back link points
        // into this same vector.
        nodes_.resize(polys_.size());
        for (std::size_t i = 0; i < polys_.size(); ++i) {
            nodes_[i].poly = polys_[i];
            nodes_[i].front = &g_bspEmptyLeaf;
            // A point behind one plane goes on to the next node and reaches the solid leaf only
            // when it is behind the last plane too. A point in front of any plane on the way ends
            // in the empty leaf.
            nodes_[i].back = i + 1 < polys_.size() ? &nodes_[i + 1] : &g_bspSolidLeaf;
        }
        bsp.root = nodes_.data();
        bsp.polys = polys_.data();
        bsp.polyCount = static_cast<std::uint32_t>(polys_.size());
        bsp.nodes = nodes_.data();
        bsp.nodeCount = static_cast<std::uint32_t>(nodes_.size());
        model.bsp = &bsp;
    }
    std::vector<std::uint8_t> Flags() const {
        std::vector<std::uint8_t> flags;
        for (const WorldPoly* p : polys_) flags.push_back(p->flags);
        return flags;
    }

    // Both are public so that tests can query the model, change its transforms or lend the BSP to
    // a container. The storage they point into stays private below.
    WorldBsp bsp;
    CWorldModelObject model;

private:
    std::deque<QVVector> normals_;
    std::deque<QVVector> points_;
    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
    std::vector<WorldPoly*> polys_;
    std::vector<WorldBspNode> nodes_;
};

// The box [-1, 1]^3: faces +x, -x, +y, -y, +z, -z as polygons 0 to 5. The
// last face's stored flags carry bit 3.
void MakeBox(HandBsp& box) {
    for (int axis = 0; axis < 3; ++axis) {
        // The positive side comes first, which fixes the numbering the tests rely on: index = 2 *
        // axis, plus 1 for the negative side. So +y is 2 and -z is 5.
        for (const float sign : {1.0f, -1.0f}) {
            QVVector normal;
            (&normal.x)[axis] = sign;
            // The two axes that span the face. For axis 1 (y) they are u = 2 (z) and v = 0 (x).
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            std::vector<QVVector> corners;
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                // Starting from the normal puts the corner at +1 or -1 on the face's own axis; the
                // two writes below fill in the other coordinates.
                QVVector p = normal;
                (&p.x)[u] = a;
                (&p.x)[v] = b;
                corners.push_back(p);
            }
            // One polygon starts with the visited bit already set, so a query that used the stored
            // bit to skip polygons would miss polygon 5.
            const std::uint8_t flags = (axis == 2 && sign < 0) ? kPolyFlagVisited : 0;
            // The distance is 1 for both signs because the normal turns with the face: for -x,
            // (-1, 0, 0) dotted with (-1, a, b) is 1.
            box.Add(corners, normal, 1.0f, kRoot2, flags);
        }
    }
    box.Finish();
}

// The polygon's index and its vertex count after clipping. The defaulted comparison lets whole
// result lists be compared, order included.
struct Found {
    std::uint32_t index;
    std::uint32_t vertices;
    bool operator==(const Found&) const = default;
};

struct Collector {
    std::vector<Found> found;
    std::vector<std::vector<QVVector>> polygons;
    // The largest size_t, so by default Collect never asks the query to stop.
    std::size_t stopAfter = static_cast<std::size_t>(-1);
};

// Query callback; user must point to a Collector. It copies the vertices out so that they can be
// checked after the query has returned. Returning false ends the query: with stopAfter 1, the
// first polygon gives 1 < 1, which is false.
bool Collect(std::uint32_t count, const QVVector* vertices, const QVVector*, PolyHandle handle, void* user) {
    Collector& c = *static_cast<Collector*>(user);
    c.found.push_back({handle.polyIndex, count});
    c.polygons.emplace_back(vertices, vertices + count);
    return c.found.size() < c.stopAfter;
}

// The side that is kept is the one where normal.Dot(v) >= dist, which is how the tests check the
// vertices they get back.
QVClipPlane Plane(QVVector normal, float dist) { return {normal, dist}; }

TEST(WorldModelPolygons, PlaneSetsDropSkipAndClip) {
    HandBsp box;
    MakeBox(box);
    // With the distance -1.5 / sqrt(2) used below, this normal keeps the points where x + y <=
    // 1.5. That takes the corner (1, 1) off the two z faces and puts (1, 0.5) and (0.5, 1) in its
    // place, so 4 vertices become 5.
    const QVVector corner = QVVector(-1.0f, -1.0f, 0.0f) * (1.0f / kRoot2);
    struct Row {
        const char* name;
        std::vector<QVClipPlane> planes;
        std::vector<Found> expected;
    };
    // For x >= 0.5, the face at x = -1 is dropped, the face at x = 1 stays whole, and the other
    // four are cut to x from 0.5 to 1, still with 4 vertices. In the last row, x >= 0.5 and x <=
    // -0.5 have no point in common.
    const std::vector<Row> rows = {
        {"no planes", {}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
        {"a plane every polygon is in front of is skipped",
         {Plane({1, 0, 0}, -5.0f)},
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
        {"x >= 0.5 drops -x and halves the sides", {Plane({1, 0, 0}, 0.5f)}, {{0, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
        {"a corner cut gives the end faces a fifth vertex",
         {Plane(corner, -1.5f / kRoot2)},
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 5}, {5, 5}}},
        {"two facing planes leave nothing", {Plane({1, 0, 0}, 0.5f), Plane({-1, 0, 0}, 0.5f)}, {}},
    };
    for (const Row& row : rows) {
        Collector c;
        // Each face plane is 1 away from the origin, so a radius of 2 reaches all six and only the
        // clip planes decide what is left.
        EXPECT_EQ(cl_FindWorldModelPolygons(box.model, {0, 0, 0}, 2.0f, static_cast<std::uint32_t>(row.planes.size()),
                                            row.planes.data(), &Collect, &c),
                  QV_OK);
        EXPECT_EQ(c.found, row.expected) << row.name;
        for (const auto& polygon : c.polygons) {
            for (const QVVector& v : polygon) {
                // Vertices made by a cut are computed in floating point and may land slightly
                // behind the plane, hence the small tolerance.
                for (const QVClipPlane& p : row.planes) EXPECT_GE(p.normal.Dot(v) - p.dist, -1e-4f) << row.name;
            }
        }
    }
}

TEST(WorldModelPolygons, ASmallSphereInsideMeetsNoFaceAndTheModelsPlaceCounts) {
    HandBsp box;
    MakeBox(box);
    Collector inside;
    // The face planes are 1 away and the radius is 0.5, so nothing is reported. Finding nothing
    // still gives QV_OK.
    EXPECT_EQ(cl_FindWorldModelPolygons(box.model, {0, 0, 0}, 0.5f, 0, nullptr, &Collect, &inside), QV_OK);
    EXPECT_TRUE(inside.found.empty());

    // Moved 10 along x: the query point and the vertices handed out follow.
    box.model.objectToWorld.At(0, 3) = 10.0f;
    // The two matrices are set separately and must stay inverses of each other: the +10 one way
    // needs the -10 the other way, or the query point and the returned vertices would disagree.
    box.model.worldToObject.At(0, 3) = -10.0f;
    Collector moved;
    // The plane is given in world space. After the move the x faces stand at 9 and 11, so x >=
    // 10.5 drops -x and keeps +x whole as the first polygon found.
    const QVClipPlane keepFarSide = Plane({1, 0, 0}, 10.5f);
    EXPECT_EQ(cl_FindWorldModelPolygons(box.model, {10, 0, 0}, 2.0f, 1, &keepFarSide, &Collect, &moved), QV_OK);
    ASSERT_FALSE(moved.found.empty());
    EXPECT_EQ(moved.found[0], (Found{0, 4}));
    for (const QVVector& v : moved.polygons[0]) EXPECT_FLOAT_EQ(v.x, 11.0f);
}

TEST(WorldModelPolygons, ABigPolygonCutByEightPlanesKeepsEveryVertexInFront) {
    HandBsp disc;
    std::vector<QVVector> ring;
    for (int i = 0; i < 200; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 200.0f;
        ring.push_back({std::cos(a), std::sin(a), 0.0f});
    }
    disc.Add(ring, {0, 0, 1}, 0.0f, 1.0f);
    disc.Finish();
    std::vector<QVClipPlane> planes;
    for (int i = 0; i < 8; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 8.0f + 0.1f;
        // Each plane keeps the points whose reach along its direction is at most 0.98, cutting a
        // thin cap off the unit disc. A cap spans 2 * acos(0.98), about 0.40 radians, or some 12
        // or 13 of the 200 ring points. The planes are about 0.79 radians apart, so the caps do
        // not overlap.
        planes.push_back(Plane({-std::cos(a), -std::sin(a), 0.0f}, -0.98f));
    }
    Collector c;
    EXPECT_EQ(cl_FindWorldModelPolygons(disc.model, {0, 0, 0}, 1.0f, 8, planes.data(), &Collect, &c), QV_OK);
    ASSERT_EQ(c.found.size(), 1u);
    EXPECT_GT(c.found[0].vertices, 40u) << "more than any fixed buffer of 40";
    // The upper bound is the 200 ring points plus at most two new points for each of the eight
    // cuts: 200 + 16.
    EXPECT_LE(c.found[0].vertices, 216u);
    for (const QVVector& v : c.polygons[0]) {
        for (const QVClipPlane& p : planes) EXPECT_GE(p.normal.Dot(v) - p.dist, -1e-4f);
    }
}

// State for a callback that starts a second query from inside the first. outer counts the
// callbacks of the outer query, and innerCounts gets one entry for each nested query.
struct Reentry {
    HandBsp* box;
    std::vector<std::size_t> innerCounts;
    std::size_t outer = 0;
};

bool QueryAgain(std::uint32_t, const QVVector*, const QVVector*, PolyHandle, void* user) {
    Reentry& r = *static_cast<Reentry*>(user);
    ++r.outer;
    // Only the first callback runs the nested query, and that one reports to Collect, not back to
    // this function, so the nesting stops at one level.
    if (r.innerCounts.empty()) {
        Collector inner;
        cl_FindWorldModelPolygons(r.box->model, {0, 0, 0}, 2.0f, 0, nullptr, &Collect, &inner);
        r.innerCounts.push_back(inner.found.size());
    }
    return true;
}

TEST(WorldModelPolygons, StopsEarlyRunsReentrantAndLeavesTheWorldsFlags) {
    HandBsp box;
    MakeBox(box);
    // A copy taken before any query. Comparing it at the end shows that early stops and nested
    // runs left the polygons' stored flags as they were.
    const std::vector<std::uint8_t> flags = box.Flags();

    Collector first;
    first.stopAfter = 1;
    // Being stopped by the callback counts as success, so a caller cannot tell from the result
    // whether the search ran to its end.
    EXPECT_EQ(cl_FindWorldModelPolygons(box.model, {0, 0, 0}, 2.0f, 0, nullptr, &Collect, &first), QV_OK);
    EXPECT_EQ(first.found.size(), 1u);

    Reentry r{&box, {}, 0};
    EXPECT_EQ(cl_FindWorldModelPolygons(box.model, {0, 0, 0}, 2.0f, 0, nullptr, &QueryAgain, &r), QV_OK);
    EXPECT_EQ(r.outer, 6u) << "the inner query takes nothing from the outer";
    EXPECT_EQ(r.innerCounts, (std::vector<std::size_t>{6}));

    Collector again;
    cl_FindWorldModelPolygons(box.model, {0, 0, 0}, 2.0f, 0, nullptr, &Collect, &again);
    EXPECT_EQ(again.found.size(), 6u) << "a polygon whose stored flags carry bit 3 is still found";
    EXPECT_EQ(box.Flags(), flags);
}

// Sectors 0 and 1 share a name hash and start closed; sector 2 is open.
TEST(ClientSectors, OpenByHashAndEnableByIndexWithBadInputChangingNothing) {
    WorldSector records[3];
    records[0].nameHash = records[1].nameHash = 11;
    records[2].nameHash = 22;
    records[0].portalsOpen = records[1].portalsOpen = 0;
    WorldSectorData sectors;
    sectors.sectors = records;
    sectors.sectorCount = 3;

    EXPECT_EQ(cl_SetSectorOpen(&sectors, 11, true), QV_OK);
    EXPECT_EQ(records[0].portalsOpen + records[1].portalsOpen, 2) << "every sector of the hash";
    EXPECT_EQ(cl_SetSectorOpen(&sectors, 33, true), QV_NOTFOUND);
    EXPECT_EQ(cl_SetSectorOpen(nullptr, 11, true), QV_NOTFOUND) << "no world";
    // 9 is neither of the two states, so the checks for 1 below prove that the call wrote both
    // values.
    std::uint8_t enabled = 9;
    std::uint8_t open = 9;
    EXPECT_EQ(cl_GetSectorState(&sectors, 22, &enabled, &open), QV_OK);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(cl_GetSectorState(&sectors, 33, nullptr, nullptr), QV_NOTFOUND);

    // The rows run in order on the same three records, so each expected state includes what
    // earlier rows did: the empty list still shows sectors 0 and 2 disabled by the row before it.
    struct Row {
        const char* name;
        std::vector<std::uint32_t> indices;
        QVResult result;
        std::vector<std::uint8_t> enabledAfter;
    };
    // In the first row index 0 is valid, yet sector 0 must stay enabled. The whole list therefore
    // has to be checked before the first write.
    const std::vector<Row> rows = {
        {"an index past the end refuses the whole list", {0, 3}, QV_INVALIDPARAMS, {1, 1, 1}},
        {"a huge index", {0xFFFFFFFFu}, QV_INVALIDPARAMS, {1, 1, 1}},
        {"listed ones only", {2, 0}, QV_OK, {0, 1, 0}},
        {"an empty list", {}, QV_OK, {0, 1, 0}},
    };
    for (const Row& row : rows) {
        // An empty list is a list with count 0 and succeeds. A null list pointer, tried after the
        // loop, is refused.
        const SectorIndexList list{static_cast<std::uint32_t>(row.indices.size()), row.indices.data()};
        EXPECT_EQ(cl_SetSectorsEnabled(&sectors, &list, false), row.result) << row.name;
        EXPECT_EQ((std::vector<std::uint8_t>{records[0].enabled, records[1].enabled, records[2].enabled}),
                  row.enabledAfter)
            << row.name;
    }
    EXPECT_EQ(cl_SetSectorsEnabled(&sectors, nullptr, true), QV_INVALIDPARAMS);
    const std::uint32_t first = 0;
    const SectorIndexList one{1, &first};
    EXPECT_EQ(cl_SetSectorsEnabled(nullptr, &one, true), QV_INVALIDPARAMS) << "no world, no sector 0";
    // The records are a local array, so the sector data lets go of them before it is destroyed.
    sectors.sectors = nullptr;
    sectors.sectorCount = 0;
}

// The box as a container, and objects linked into a manager's type lists by
// hand: one inside, one reaching in, one outside.
TEST(ClientContainers, CountEveryMatchAndStoreOnlyWhatFits) {
    HandBsp box;
    MakeBox(box);
    CContainerObject container;
    container.bsp = &box.bsp;
    container.boxMin = {-1, -1, -1};
    container.boxMax = {1, 1, 1};
    CQVObject inside(OBJTYPE_OBJECT);
    inside.boxMin = {-0.5f, -0.5f, -0.5f};
    inside.boxMax = {0.5f, 0.5f, 0.5f};
    // This box overlaps the container's only in the corner from 0.5 to 1, which is enough to count
    // as contained. Its different type also puts it in another type list, so the search has to
    // look at more than one.
    CQVObject reaching(OBJTYPE_MODEL);
    reaching.boxMin = {0.5f, 0.5f, 0.5f};
    reaching.boxMax = {1.5f, 1.5f, 1.5f};
    CQVObject outside(OBJTYPE_OBJECT);
    outside.boxMin = {5, 5, 5};
    outside.boxMax = {6, 6, 6};
    ObjectMgr objects;
    objects.typeLists[OBJTYPE_CONTAINER].InsertBefore(container.typeListLink);
    objects.typeLists[OBJTYPE_OBJECT].InsertBefore(inside.typeListLink);
    objects.typeLists[OBJTYPE_OBJECT].InsertBefore(outside.typeListLink);
    objects.typeLists[OBJTYPE_MODEL].InsertBefore(reaching.typeListLink);

    CQVObject* found[2] = {nullptr, nullptr};
    EXPECT_EQ(cl_GetObjectContainers(objects, inside, found, 2), 1u);
    EXPECT_EQ(found[0], &container);
    EXPECT_EQ(cl_GetObjectContainers(objects, outside, nullptr, 0), 0u);
    EXPECT_EQ(cl_GetObjectContainers(objects, reaching, nullptr, 0), 1u) << "a null array only counts";
    found[0] = found[1] = nullptr;
    // The return value is the full number of matches, 2, even though the array takes just one. A
    // caller can compare it with its maximum to see whether anything was left out.
    EXPECT_EQ(cl_GetContainedObjects(objects, container, found, 1), 2u);
    EXPECT_EQ(found[0], &inside);
    EXPECT_EQ(found[1], nullptr) << "nothing past the maximum";
    EXPECT_EQ(cl_GetContainedObjects(objects, inside, found, 2), 0u) << "not a container";

    // The links tie these objects to list heads inside the local manager, so they are undone while
    // both still exist. The cast gives the braced list a single element type, which the loop
    // needs.
    for (CQVObject* o : {static_cast<CQVObject*>(&container), &inside, &outside, &reaching}) o->typeListLink.Unlink();
    // The BSP belongs to box and was only lent to the container, so the pointer is cleared before
    // the container is destroyed.
    container.bsp = nullptr;
}

// --- the performance query ---------------------------------------------------------

struct FakeClock {
    std::uint32_t ms = 0;
    std::uint64_t ticks = 0;
    std::uint32_t reads = 0;
    std::uint32_t round = 0;
    std::vector<std::uint64_t> ticksPerMs;
    std::int32_t sleepShift = 0;  // ms added beyond the sleep (negative: the clock steps back)
};
FakeClock g_fake;

// Builds a clock whose functions capture nothing and work on g_fake instead. Reset g_fake before
// use: ticksPerMs needs one entry for each round that is run, or the lookup goes past its end.
PerformanceClock Injected() {
    PerformanceClock clock;
    clock.readCounter = [] {
        // A round reads the counter twice, at its start and at its end, so an odd read opens a
        // round. Reads 1, 3 and 9 give rounds 0, 1 and 4; even reads leave the round alone.
        if (++g_fake.reads % 2 == 1) g_fake.round = (g_fake.reads - 1) / 2;
        return g_fake.ticks;
    };
    clock.nowMs = [] {
        // Time passes by being asked for: each call moves the clock on by 1 ms, so a loop that
        // waits for the millisecond to change comes to an end without real waiting.
        ++g_fake.ms;
        g_fake.ticks += g_fake.ticksPerMs[g_fake.round];
        return g_fake.ms;
    };
    clock.sleepMs = [](std::uint32_t n) {
        // A negative shift becomes a large unsigned number, and the sum wraps modulo 2^32 to the
        // value meant: n = 60 with -52 adds 8. The ticks below take the full n regardless.
        g_fake.ms += n + static_cast<std::uint32_t>(g_fake.sleepShift);
        g_fake.ticks += n * g_fake.ticksPerMs[g_fake.round];
    };
    return clock;
}

// Stands in for the renderer's device query with fixed values that the quick-mode test looks for
// in the result.
bool FakeCaps(PerformanceStats* stats) {
    stats->pixelShaderVersion = 3.0f;
    stats->vertexShaderVersion = 3.0f;
    stats->videoMemoryMB = 256;
    return true;
}

class PerformanceQuery : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = FakeClock{};
        // Ticks per millisecond for the five rounds: 1000000 per ms is 10^9 per second, or 1 GHz,
        // and each later round doubles it.
        g_fake.ticksPerMs = {1000000, 2000000, 4000000, 8000000, 16000000};
        clock_ = Injected();
        cl_SetPerformanceClock(&clock_);
        // The bridge is one global table shared by the tests of the program, so the two entries
        // changed here are kept and put back in TearDown.
        saved_ = g_RenderBridge.GetDeviceCaps;
        savedFill_ = g_RenderBridge.MeasureFillRate;
        g_RenderBridge.GetDeviceCaps = &FakeCaps;
        // With no fill-rate function, a full run cannot complete, which
        // TheFullRunGivesTheGeometricMeanOfItsRounds expects as QV_UNSUPPORTED.
        g_RenderBridge.MeasureFillRate = nullptr;
    }
    void TearDown() override {
        cl_SetPerformanceClock(nullptr);
        g_RenderBridge.GetDeviceCaps = saved_;
        g_RenderBridge.MeasureFillRate = savedFill_;
    }
    PerformanceClock clock_;
    bool (*saved_)(PerformanceStats*) = nullptr;
    double (*savedFill_)(CMaterial*) = nullptr;
};

TEST_F(PerformanceQuery, QuickModeMeasuresNoClockAndNoFillRate) {
    PerformanceStats stats;
    // Filled with a non-zero pattern first, so the fields expected to be 0 must have been written
    // by the call and not merely left alone.
    std::fill_n(reinterpret_cast<std::uint8_t*>(&stats), sizeof stats, 0xAB);
    ASSERT_EQ(cl_QueryPerformanceStats(&stats, true), QV_OK);
    EXPECT_EQ(stats.cpuGHz, 0.0f);
    EXPECT_EQ(g_fake.reads, 0u);
    EXPECT_EQ(stats.processorCount, os_GetProcessorCount());
    // Rounded to the nearest megabyte by adding half of one before the shift: 1.5 MB is 0x180000,
    // plus 0x80000 gives 0x200000, and the shift gives 2.
    EXPECT_EQ(stats.physicalMemoryMB, static_cast<std::uint32_t>((os_GetPhysicalMemoryBytes() + 0x80000) >> 20));
    EXPECT_EQ(stats.pixelShaderVersion, 3.0f);
    EXPECT_EQ(stats.videoMemoryMB, 256u);
    EXPECT_EQ(stats.fillRatePS11, 0.0f);
    EXPECT_EQ(stats.fillRatePS20, 0.0f);
    EXPECT_EQ(cl_QueryPerformanceStats(nullptr, true), QV_ERROR);
}

TEST_F(PerformanceQuery, TheFullRunGivesTheGeometricMeanOfItsRounds) {
    PerformanceStats stats{};
    // No fill-rate measure yet: the clock is kept, the answer says so.
    EXPECT_EQ(cl_QueryPerformanceStats(&stats, false), QV_UNSUPPORTED);
    // The geometric mean of the five rates: 1 * 2 * 4 * 8 * 16 = 1024, whose fifth root is 4. The
    // arithmetic mean would be 6.2. The value is filled in although the call reports
    // QV_UNSUPPORTED.
    EXPECT_FLOAT_EQ(stats.cpuGHz, 4.0f) << "rates of 1, 2, 4, 8 and 16 GHz";
    // Two reads for each of the five rounds.
    EXPECT_EQ(g_fake.reads, 10u);
}

TEST_F(PerformanceQuery, ARoundOfNoMillisecondsCountsAsRateZero) {
    // Takes 52 ms off what each sleep adds while the tick counter still runs on, so ticks pass
    // with no milliseconds to divide them by. A rate of 0 for such a round also makes the
    // geometric mean 0, where a plain division would give infinity.
    g_fake.sleepShift = -52;
    const float ghz = cl_MeasureCpuGHz(clock_);
    EXPECT_TRUE(std::isfinite(ghz));
    EXPECT_EQ(ghz, 0.0f);
}

// --- members and slots over a client manager --------------------------------------

class ClientOnlySlots : public ClientFixture {
protected:
    // Called by the tests that need a running client. Those on the renderer, draw and
    // custom-render interfaces, particle blockers and the version record leave it out and use
    // client_ directly.
    void Start() {
        SetUpClient("TestClient.dll");
        ASSERT_EQ(Init(), QV_OK);
    }
    CQVObject* Add(std::uint16_t type) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* object = nullptr;
        // Objects are added without a server id, which is why IsServerObject answers false for
        // them in GameDataAndServerObjects.
        EXPECT_EQ(manager_->AddObject(kNoObjectId, info, &object, false, false), QV_OK);
        return object;
    }
    IQVClient& client_ = cl_GetClientInterface();
};

TEST_F(ClientOnlySlots, WithoutASessionTheSessionAnswersSayNone) {
    Start();
    std::uint32_t mode = 0;
    EXPECT_EQ(client_.GetGameMode(&mode), QV_OK);
    EXPECT_EQ(mode, kGameModeNone);
    // The two failing calls treat their output differently: the client id is reset from 7 to 0,
    // while the shell flag below keeps its 9.
    std::uint32_t id = 7;
    EXPECT_EQ(client_.GetLocalClientID(&id), QV_NOTCONNECTED);
    EXPECT_EQ(id, 0u);
    std::uint8_t local = 9;
    EXPECT_EQ(client_.GetClientShellFlag(&local), QV_ERROR);
    EXPECT_EQ(local, 9u);
    EXPECT_FALSE(client_.IsConnected());
    EXPECT_EQ(client_.GetGameTime(), 0.0);
    EXPECT_EQ(client_.GetClientObject(), nullptr);
    EXPECT_EQ(client_.SendToServer(nullptr, 0), QV_NOTINITIALIZED);
    std::uint8_t address[4];
    std::uint16_t port = 0;
    EXPECT_EQ(client_.GetServerIPAddress(address, &port), QV_NOTCONNECTED);
    // A null address is reported as a bad argument even without a session, so the arguments are
    // checked before the connection.
    EXPECT_EQ(client_.GetServerIPAddress(nullptr, &port), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.unusedMember38, nullptr);
}

TEST_F(ClientOnlySlots, CameraAnglesAreClampedAndBadOnesChangeNothing) {
    Start();
    CQVObject* const object = Add(OBJTYPE_CAMERA);
    ASSERT_NE(object, nullptr);
    auto* const camera = static_cast<CCameraObject*>(object);
    struct Row {
        float in;
        float stored;
    };
    // Angles are held between 0.01 and 0.99 of pi: 4.0 is stored as 3.1101768, and both 0 and -2
    // as 0.03141593. The row with 1.0 has to stay last, because the NaN check after the loop
    // expects 1.0 to be still in place.
    for (const Row row : {Row{0.0f, 0.03141593f}, Row{4.0f, 3.1101768f}, Row{-2.0f, 0.03141593f}, Row{1.0f, 1.0f}}) {
        client_.SetCameraFOV(object, row.in, row.in);
        float x = 0.0f;
        float y = 0.0f;
        client_.GetCameraFOV(object, &x, &y);
        EXPECT_FLOAT_EQ(x, row.stored) << row.in;
        EXPECT_FLOAT_EQ(y, row.stored) << row.in;
    }
    // Only the x angle is bad, yet the valid 1.5 for y must not be stored either: the pair is
    // taken or refused as a whole.
    client_.SetCameraFOV(object, kNaN, 1.5f);
    EXPECT_FLOAT_EQ(camera->fovY, 1.0f) << "a non-finite angle refuses the call";
    const float rect[4] = {0.1f, 0.2f, 0.5f, 0.6f};
    client_.SetCameraRect(object, rect);
    // One bad number refuses the whole rectangle, so the 1.0 in the last place must not replace
    // the 0.6 stored before.
    const float bad[4] = {kNaN, 0.0f, 1.0f, 1.0f};
    client_.SetCameraRect(object, bad);
    float out[4] = {};
    client_.GetCameraRect(object, out);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[3], 0.6f);

    // Another type, or a removed camera: nothing happens.
    CQVObject* const plain = Add(OBJTYPE_OBJECT);
    // -1 is never a stored angle, so finding it afterwards shows that the call wrote nothing.
    float x = -1.0f;
    client_.GetCameraFOV(plain, &x, &x);
    EXPECT_EQ(x, -1.0f);
    ASSERT_EQ(manager_->RemoveObject(object), QV_OK);
    client_.GetCameraFOV(object, &x, &x);
    EXPECT_EQ(x, -1.0f);
}

TEST_F(ClientOnlySlots, TheRendererIsTheRegisteredInterfaceAndNoSceneIsOpenOutsideIt) {
    IQVRenderer* const renderer = client_.GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->IsIn3D(), false);
    // The renderer answers with a bool, and the client turns its false into the result code
    // QV_NOTIN3D.
    EXPECT_EQ(client_.IsIn3D(), QV_NOTIN3D);
}

TEST_F(ClientOnlySlots, TheDrawPrimAndCustomRenderAreTheRegisteredInterfaces) {
    IQVDrawPrim* const drawPrim = client_.GetDrawPrim();
    ASSERT_NE(drawPrim, nullptr);
    EXPECT_STREQ(drawPrim->GetClassName(), "CD3DDrawPrim");
    IQVCustomRender* const customRender = client_.GetCustomRender();
    ASSERT_NE(customRender, nullptr);
    EXPECT_STREQ(customRender->GetClassName(), "CQVCustomRender");
}

TEST_F(ClientOnlySlots, EngineHooksByName) {
    Start();
    void* hook = nullptr;
    EXPECT_EQ(client_.GetEngineHook("HWND", &hook), QV_OK);
    EXPECT_EQ(hook, reinterpret_cast<void*>(sys_GetMainWindow()));
    // A name has to match in full: a known name with one character added is refused, like an
    // unknown or an empty one.
    for (const char* name : {"window", "CSHELL_HINSTANCE2", ""}) EXPECT_EQ(client_.GetEngineHook(name, &hook), 1u);
    EXPECT_EQ(client_.GetEngineHook(nullptr, &hook), 1u);
}

TEST_F(ClientOnlySlots, ServerConsoleValuesComeFromTheClientsCopy) {
    Start();
    // A session opens the copy; here the test does.
    ConsoleState& copy = manager_->GetServerConsole();
    // The state is initialised before con_Init, and con_Term at the end of the test closes it
    // again, since no session is there to do so.
    con_InitState(&copy);
    ASSERT_TRUE(con_Init(&copy));
    con_SetVarString(&copy, "GravityScale", "2.5");
    float value = -1.0f;
    EXPECT_EQ(client_.GetSConValueFloat("GravityScale", &value), QV_OK);
    EXPECT_FLOAT_EQ(value, 2.5f);
    // Room for two characters and the terminator, so the value "2.5" is cut to "2.". The old
    // contents differ from that, which shows the buffer was written.
    char text[3] = "xy";
    EXPECT_EQ(client_.GetSConValueString("GravityScale", text, sizeof text), QV_OK);
    EXPECT_STREQ(text, "2.") << "cut and terminated";
    PrintCapture prints;
    // The test turns the debug level up so that the failed lookup prints a message, which must
    // contain the variable's name.
    cv::DebugLevel = 1;
    EXPECT_EQ(client_.GetSConValueFloat("Missing", &value), QV_NOTFOUND);
    // A lookup that fails sets the value to 0 and does not leave the 2.5 of the earlier call.
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(prints.Contains("Missing"));
    EXPECT_EQ(client_.GetSConValueString("GravityScale", text, 0), QV_INVALIDPARAMS);
    // A null name still empties the buffer when there is one with room, so the "2." from before is
    // gone.
    EXPECT_EQ(client_.GetSConValueString(nullptr, text, sizeof text), QV_INVALIDPARAMS);
    EXPECT_STREQ(text, "");
    con_Term(&copy);
}

TEST_F(ClientOnlySlots, GameDataAndServerObjects) {
    Start();
    CQVObject* const object = Add(OBJTYPE_OBJECT);
    EXPECT_EQ(client_.SetObjectGameData(object, 77), QV_OK);
    std::uint32_t data = 0;
    EXPECT_EQ(client_.GetObjectGameData(object, &data), QV_OK);
    EXPECT_EQ(data, 77u);
    // Starts as true so that the false expected below must come from the call.
    bool fromServer = true;
    EXPECT_EQ(client_.IsServerObject(object, &fromServer), QV_OK);
    EXPECT_FALSE(fromServer);
    ASSERT_EQ(manager_->RemoveObject(object), QV_OK);
    EXPECT_NE(client_.SetObjectGameData(object, 1), QV_OK);
    EXPECT_NE(client_.GetObjectGameData(object, &data), QV_OK);
}

TEST_F(ClientOnlySlots, WorldModelPolygonArgumentsAreRefusedQuietly) {
    Start();
    CQVObject* const plain = Add(OBJTYPE_OBJECT);
    const QVVector at;
    PrintCapture prints;
    EXPECT_EQ(client_.FindWorldModelPolygons(nullptr, &at, 1.0f, 0, nullptr, &Collect, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.FindWorldModelPolygons(plain, &at, 1.0f, 0, nullptr, &Collect, nullptr), QV_INVALIDPARAMS);
    // Neither the null object nor the one of the wrong type may print an error: the caller learns
    // of it from the result alone.
    EXPECT_TRUE(prints.Lines().empty());
    EXPECT_EQ(client_.FindObjectsInBox(&at, &at, nullptr, nullptr), QV_INVALIDPARAMS);
}

// The test loads its blockers through this holder, and the client interface's queries then find
// them.
QV_HOLDER(IWorldParticleBlockerData, g_blockers, kWorldParticleBlockerDataName, kWorldParticleBlockerDataVersion);

TEST_F(ClientOnlySlots, ParticleBlockersStoreNoMoreThanTheArrayHolds) {
    ASSERT_NE(g_blockers, nullptr);
    std::vector<ParticleBlockerSource> three;
    // Three triangles in the plane y = 0, each 1 wide, covering x from 0 to 1, 2 to 3 and 4 to 5.
    // The box below spans x from -7.5 to 12.5 and so meets all of them.
    for (float x : {0.0f, 2.0f, 4.0f}) three.push_back({{0, 1, 0}, 0.0f, {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0, 1}}});
    CWorldRecordWriter writer;
    WriteParticleBlockerSection(writer, three);
    ByteInStream stream(writer.Take());
    ASSERT_TRUE(g_blockers->Load(stream));
    const QVVector centre(2.5f, 0.0f, 0.5f);
    const QVVector half(10.0f, 1.0f, 1.0f);
    std::uint32_t indices[3] = {99, 99, 99};
    // Capacity on the way in, total found on the way out. Two indices are stored and count becomes
    // 3, so a caller must not use the returned count as the number of valid entries without
    // comparing it with its capacity.
    std::uint32_t count = 2;
    EXPECT_TRUE(client_.FindParticleBlockers(&centre, &half, indices, &count));
    EXPECT_EQ(count, 3u) << "the total";
    EXPECT_EQ(indices[2], 99u) << "nothing past the capacity";
    EXPECT_NE(indices[0], 99u);
    // With a null array the call just counts, and a capacity of 0 is fine.
    std::uint32_t counted = 0;
    EXPECT_TRUE(client_.FindParticleBlockers(&centre, &half, nullptr, &counted));
    EXPECT_EQ(counted, 3u);
    QVPlane plane;
    std::uint32_t edges = 0;
    const QVPlane* edgePlanes = nullptr;
    EXPECT_TRUE(client_.GetParticleBlocker(0, &plane, &edges, &edgePlanes));
    // Three blockers have the indices 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(client_.GetParticleBlocker(3, &plane, &edges, &edgePlanes));
    // The loaded blockers live in the shared interface and would otherwise still be there for
    // later tests.
    g_blockers->Unload();
}

TEST_F(ClientOnlySlots, TheVersionCallFillsTheRecordOnlyWhenItsSizeIsRight) {
    QVVersionInfo record{};
    // The caller states the record's size before the call, and a size that does not match is
    // refused.
    record.size = 12;
    EXPECT_EQ(client_.GetVersionInfo(&record), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.GetVersionInfo(nullptr), QV_INVALIDPARAMS);
    record.size = sizeof record;
    // The test program carries the version record of the client tests.
    EXPECT_EQ(client_.GetVersionInfo(&record), QV_OK);
    EXPECT_GE(record.date[0], 1u);
    EXPECT_LE(record.date[0], 12u);
    EXPECT_GE(record.date[2], 2024u);
    EXPECT_NE(record.text[0], 0);
}

TEST_F(ClientOnlySlots, ShutdownRenderPutsTheWindowAwayAndKeepsTheRendererDown) {
    Start();
    FakeWindowBackend fake;
    std::vector<std::string> log;
    fake.SetLog(&log);
    // The backend and the main window are global. Both are saved here and put back at the end,
    // before the local fake and its log are destroyed.
    IPlatformWindow* const previous = sys_GetWindowBackend();
    const PlatformWindowHandle previousWindow = g_ClientGlobals.mainWindow;
    sys_SetWindowBackend(&fake);
    // The window comes from the fake, so the fake backend has to be installed first. Anything this
    // logs is cleared at the start of each row.
    g_ClientGlobals.mainWindow = fake.CreateMainWindow(WindowCreateInfo{});
    struct Row {
        std::uint32_t flags;
        std::vector<std::string> seen;
    };
    for (const Row& row : {Row{0, {}}, Row{kShutdownRenderMinimize, {"minimize"}},
                           Row{kShutdownRenderHide, {"hide"}},
                           Row{kShutdownRenderMinimize | kShutdownRenderHide, {"minimize", "hide"}}}) {
        // Cleared before each row, so the check for 1 shows that this very ShutdownRender call set
        // it, also for flags 0, where the window is not touched.
        sys_SetRendererShutDownByGame(false);
        log.clear();
        EXPECT_EQ(client_.ShutdownRender(row.flags), QV_OK);
        EXPECT_EQ(log, row.seen) << row.flags;
        EXPECT_EQ(g_ClientGlobals.rendererShutDownByGame, 1u);
    }
    sys_SetRendererShutDownByGame(false);
    g_ClientGlobals.mainWindow = previousWindow;
    sys_SetWindowBackend(previous);
}

TEST_F(ClientOnlySlots, ModeCallsRefuseNullAndTheMessageOfAShutdownIsFormatted) {
    Start();
    RenderMode mode{};
    EXPECT_EQ(client_.GetRenderMode(nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.SetRenderMode(nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.GetRenderMode(&mode), QV_NOTINITIALIZED) << "no renderer running";

    // %hs takes a narrow string and %s a wide one, so the arguments must match: "server" is char
    // and u"bye" is char16_t.
    client_.ShutdownWithMessage(u"Lost %hs (%d): %s", "server", 3, u"bye");
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), u"Lost server (3): bye");
    // A null message empties the text left by the call before.
    client_.ShutdownWithMessage(nullptr);
    EXPECT_EQ(g_ClientGlobals.errorText[0], 0);
    client_.Shutdown();
    EXPECT_EQ(g_ClientGlobals.errorText[0], 0);
}

TEST_F(ClientOnlySlots, TheInternetDriverMembers) {
    Start();
    CNetMgr& net = manager_->GetNetMgr();
    // Starting the client may already have made a driver, so the list is emptied to make the first
    // removal fail as expected.
    net.RemoveAllDrivers();
    EXPECT_EQ(client_.RemoveInternetDriver(), QV_ERROR) << "none to remove";
    EXPECT_EQ(client_.AddInternetDriver(), QV_OK);
    EXPECT_NE(net.FindDriver("internet"), nullptr);
    EXPECT_EQ(client_.AddInternetDriver(), QV_ALREADYEXISTS);
    EXPECT_EQ(client_.RemoveInternetDriver(), QV_OK);
    EXPECT_EQ(net.FindDriver("internet"), nullptr);
    // Asked about the lobby, the driver is made on demand; it was not
    // launched from one.
    EXPECT_EQ(client_.IsLobbyLaunched(nullptr), QV_ERROR);
    EXPECT_NE(net.FindDriver("internet"), nullptr);
    EXPECT_EQ(client_.IsLobbyLaunched("no such driver"), QV_ERROR);
    EXPECT_EQ(client_.GetLobbyLaunchInfo(nullptr, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.FreeServiceList(nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(client_.SelectService(nullptr), QV_INVALIDPARAMS);
    // Any non-null address will do: it is never read, and the check for null shows that the
    // failing call cleared the pointer.
    NetSession* results = reinterpret_cast<NetSession*>(&net);
    EXPECT_EQ(client_.GetQueryResults(&results), QV_NOTINITIALIZED) << "no driver selected";
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(client_.InitNetworking(nullptr, 0), QV_OK);
    // The lobby question had already made the internet driver, so starting networking must reuse
    // it and not add a second.
    EXPECT_EQ(net.GetDriverCount(), 1u);
    EXPECT_NE(net.FindDriver("internet"), nullptr);
    std::int32_t socket = -1;
    EXPECT_EQ(client_.GetUDPSocket(nullptr), QV_INVALIDPARAMS);
    net.RemoveAllDrivers();
    EXPECT_EQ(client_.GetUDPSocket(&socket), QV_NOTFOUND);
}

TEST_F(ClientOnlySlots, PingsAndSocketsStartNetworkingWhenTheClientHasNoDriver) {
    Start();
    CNetMgr& net = manager_->GetNetMgr();
    net.RemoveAllDrivers();
    std::uint32_t status = 0;
    std::uint32_t latency = 0;
    // Asking about a ping or removing one needs networking to be up and does not start it, which
    // the driver count of 0 below confirms.
    EXPECT_EQ(client_.GetPingStatus(1, &status, &latency), QV_NOTINITIALIZED) << "no start of its own";
    EXPECT_EQ(client_.RemovePing(1), QV_NOTINITIALIZED);
    EXPECT_EQ(net.GetDriverCount(), 0u);
    std::uint32_t id = 0;
    // The null address is refused, but networking has been started by then, so a failed ping can
    // still leave a driver behind.
    EXPECT_EQ(client_.StartPing(nullptr, 27888, &id), QV_INVALIDPARAMS);
    EXPECT_NE(net.FindDriver("internet"), nullptr) << "started by the ping";
    // The driver started by the ping is removed, so that the one found below must come from
    // OpenSocket. That call's own result is not checked.
    net.RemoveAllDrivers();
    client_.OpenSocket(0);
    EXPECT_NE(net.FindDriver("internet"), nullptr) << "started by the socket";
    std::uint32_t crc = 0;
    EXPECT_EQ(client_.GetWorldAssetCRC(&crc), QV_ERROR) << "no session";
    const char* text = "x";
    std::uint32_t value = 0;
    EXPECT_EQ(client_.GetWorldNameEntry(0, 0, &text, &value), QV_ERROR) << "no world";
    CQVObject* const plain = Add(OBJTYPE_OBJECT);
    EXPECT_EQ(client_.GetContainedObjects(plain, nullptr, 0), 0u) << "not a container";
    EXPECT_EQ(client_.GetObjectContainers(plain, nullptr, 0), 0u);
    EXPECT_EQ(client_.GetObjectContainers(nullptr, nullptr, 0), 0u);
    net.RemoveAllDrivers();
}

TEST(WideFormat, ConversionsAndBounds) {
    char16_t out[32];
    // The return value counts characters without the terminator, 17 here. %% gives one percent
    // sign, and the unknown %q is copied as it stands.
    EXPECT_EQ(WideFormat(out, 32, u"%s=%hs %d %u %x %c%% %q", u"w", "n", -3, 4u, 255u, u'Z'), 17);
    EXPECT_EQ(std::u16string(out), u"w=n -3 4 ff Z% %q");
    char16_t small[4];
    // Three characters and the terminator fill the buffer. The result is what was written, 3, and
    // not the 6 the full text would need.
    EXPECT_EQ(WideFormat(small, 4, u"%s", u"abcdef"), 3);
    EXPECT_EQ(std::u16string(small), u"abc");
    EXPECT_EQ(WideFormat(out, 32, nullptr), 0);
    EXPECT_EQ(out[0], 0);
    // A capacity of 0 has no room even for the terminator, so it gives -1, unlike the null format
    // above, which gives 0 and an empty string.
    EXPECT_EQ(WideFormat(out, 0, u"x"), -1);
    // %f prints six decimals, and a percent sign at the very end is copied: 8 characters for the
    // number, then the bar and the sign, make 10.
    EXPECT_EQ(WideFormat(out, 32, u"%f|%", 1.5), 10);
    EXPECT_EQ(std::u16string(out), u"1.500000|%");
}

}  // namespace
