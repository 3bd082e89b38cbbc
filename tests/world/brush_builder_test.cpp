/*
 * Turns brushes into BSP sources, writes and loads them, and compares the loaded tree with the
 * brushes it came from. Seeded random points are asked of both: the tree must call a point solid
 * exactly when some brush contains it. Points too near a surface are left out, since rounding
 * could put them on either side. Other tests fix the node layout of a single box, the flags
 * carried from faces to polygons, and the shift of movable models into their own space.
 */
#include <gtest/gtest.h>

#include "core/base/random.h"
#include "tests/world/support/bsp_test_support.h"
#include "tools/world/brush_builder.h"

namespace {

// Points this close to a brush surface are not judged.
constexpr float kSurfaceMargin = 0.05f;

// True when the point is inside a brush grown by the margin but fails that brush's own containment
// test with the same margin. A point 0.04 outside one face still passes the grown test; at 0.06 it
// no longer does.
bool NearASurface(const std::vector<Brush>& brushes, const QVVector& p) {
    for (const Brush& brush : brushes) {
        // Near some face plane and within the brush's slab of the others.
        bool insideGrown = true;
        for (const BrushFace& face : brush.faces) {
            if (face.normal.Dot(p) - face.distance > kSurfaceMargin) insideGrown = false;
        }
        if (insideGrown && !brush.ContainsPoint(p, kSurfaceMargin)) return true;
    }
    return false;
}

bool InsideAny(const std::vector<Brush>& brushes, const QVVector& p) {
    for (const Brush& brush : brushes) {
        if (brush.ContainsPoint(p)) return true;
    }
    return false;
}

struct BrushCase {
    const char* name;
    std::vector<Brush> brushes;
};

// The sets grow harder in turn: single brushes, brushes sharing a face plane such as x = 2,
// brushes cutting into each other, and a room whose steps end flush with a wall.
std::vector<BrushCase> Cases() {
    std::vector<Brush> room = {
        BoxBrush({-10, -1, -10}, {10, 0, 10}),   // floor
        BoxBrush({-10, 6, -10}, {10, 7, 10}),    // ceiling
        BoxBrush({-11, -1, -10}, {-10, 7, 10}),  // walls
        BoxBrush({10, -1, -10}, {11, 7, 10}),
        BoxBrush({-11, -1, -11}, {11, 7, -10}),
        BoxBrush({-11, -1, 10}, {11, 7, 11}),
        BoxBrush({2, 0, -4}, {10, 1, 4}),  // steps up to the wall
        BoxBrush({4, 1, -4}, {10, 2, 4}),
        BoxBrush({6, 2, -4}, {10, 3, 4}),
        RampBrush({-8, 0, -8}, {-2, 2, -6}),
    };
    return {
        {"box", {BoxBrush({-2, -1, -3}, {4, 5, 6})}},
        {"wedge", {WedgeBrush({0, 0, 0}, {8, 4, 2})}},
        {"touching", {BoxBrush({0, 0, 0}, {2, 2, 2}), BoxBrush({2, 0, 0}, {4, 3, 2}), BoxBrush({0, 2, 0}, {1, 4, 2})}},
        {"overlapping", {BoxBrush({0, 0, 0}, {3, 3, 3}), BoxBrush({1, 1, 1}, {5, 2, 2}), WedgeBrush({-2, 0, 0}, {2, 4, 3})}},
        {"room with steps", room},
    };
}

TEST(BrushBuilder, BoxIsAChainOfSixNodes) {
    std::vector<QVVector> normals;
    const BspSource bsp = BuildBrushBsp({BoxBrush({0, 0, 0}, {1, 2, 3})}, normals);
    ASSERT_EQ(bsp.nodes.size(), 6u);
    EXPECT_EQ(bsp.root, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bsp.nodes[i].front, -1) << i;
        // The front of each face is open space, marked -1, and the back leads on to the next face.
        // Only a point behind all six reaches the last back, the solid leaf -2.
        EXPECT_EQ(bsp.nodes[i].back, i == 5 ? -2 : static_cast<std::int32_t>(i + 1)) << i;
    }
    EXPECT_EQ(normals.size(), 6u);
    // A second box with the same faces shares the normals.
    BuildBrushBsp({BoxBrush({5, 5, 5}, {6, 6, 6}).WithFlags(5, 0x40)}, normals);
    // The list is passed in and reused, so a normal already there is not added again.
    EXPECT_EQ(normals.size(), 6u);
}

TEST(BrushBuilder, WrittenBspAgreesWithTheBrushesAtSeededPoints) {
    for (const BrushCase& c : Cases()) {
        LoadedBsp loaded;
        // The normals go into loaded itself because the written polygons refer to them by index,
        // so the list must be filled before the load.
        const BspSource source = BuildBrushBsp(c.brushes, loaded.normals);
        EXPECT_TRUE(BspPolygonsAreSound(source, loaded.normals)) << c.name;
        ASSERT_TRUE(loaded.Load(WriteBsp(source))) << c.name;
        // A fixed seed makes a failure repeat at the same points.
        CRandom random(0x5EED + source.polys.size());
        int judged = 0;
        for (int i = 0; i < 4000; ++i) {
            // The sampled volume reaches one unit past the bounds on each side, so points outside
            // the whole model are judged too.
            const QVVector grow{1, 1, 1};
            const QVVector lo = source.boxMin - grow;
            const QVVector span = source.boxMax + grow - lo;
            const QVVector p{lo.x + span.x * float(random.NextUnit()), lo.y + span.y * float(random.NextUnit()),
                             lo.z + span.z * float(random.NextUnit())};
            if (NearASurface(c.brushes, p)) continue;
            ++judged;
            ASSERT_EQ(IsPointOutsideSolid(loaded.bsp.root, p), !InsideAny(c.brushes, p))
                << c.name << " at " << p.x << "," << p.y << "," << p.z;
        }
        // Guards against a test that passes because nearly all of the 4000 points were skipped.
        EXPECT_GT(judged, 1000) << c.name;
    }
}

TEST(BrushBuilder, PolygonsKeepTheirFaceFlags) {
    std::vector<QVVector> normals;
    Brush step = BoxBrush({0, 0, 0}, {1, 1, 1});
    step.faces[2].polyFlags = 5;
    step.faces[2].textureFlags = 0x1234;
    const BspSource bsp = BuildBrushBsp({step}, normals);
    int flagged = 0;
    for (const BspSourcePoly& poly : bsp.polys) {
        if (poly.flags == 5 && poly.textureFlags == 0x1234) {
            ++flagged;
            EXPECT_EQ(normals[poly.normalIndex], QVVector(0, 1, 0));
        }
    }
    // Exactly one polygon carries the flags: the top face is neither lost nor split, and no
    // neighbour picks them up.
    EXPECT_EQ(flagged, 1);
}

TEST(BrushBuilder, MovableModelsAreStoredInTheirOwnSpace) {
    LoadedBsp loaded;
    const BspSource door = BuildMovableBrushBsp({BoxBrush({100, 0, 50}, {110, 80, 54})}, {105, 40, 52}, loaded.normals);
    EXPECT_EQ(door.flags & 0x2, 0x2u);
    // Bounds are stored relative to the given origin: 100 - 105 = -5, 0 - 40 = -40 and 50 - 52 =
    // -2.
    EXPECT_EQ(door.boxMin, QVVector(-5, -40, -2));
    EXPECT_EQ(door.boxMax, QVVector(5, 40, 2));
    ASSERT_TRUE(loaded.Load(WriteBsp(door)));
    EXPECT_TRUE(loaded.bsp.IsInOwnSpace());
    EXPECT_FALSE(IsPointOutsideSolid(loaded.bsp.root, {0, 0, 0}));
    // The door's world position means nothing in its own space, where it lies far outside the box.
    EXPECT_TRUE(IsPointOutsideSolid(loaded.bsp.root, {105, 40, 52}));
}

}  // namespace
