#include <gtest/gtest.h>

#include <cmath>

#include "core/errors/error_settings.h"
#include "support/print_capture.h"
#include "support/recording_move_callbacks.h"
#include "tests/world/support/brush_oracle.h"
#include "tests/world/support/move_world.h"
#include "world/move/world_model_sweep.h"

namespace {

constexpr float kTop = 10.0f;

// A floor slab with its top at y = 10 and a box object of half size 10.
struct FloorScene {
    MoveWorld world;
    CWorldModelObject& floor;
    CQVObject& box;
    RecordingMoveCallbacks callbacks{true};
    CollisionRecord record;
    MoveContext context;

    explicit FloorScene(std::uint8_t polyFlags = 1, std::uint32_t boxFlags = kFlagSolid)
        : floor(world.Model({BoxBrush({-200, -20, -200}, {200, kTop, 200}).WithFlags(polyFlags, 0)})),
          box(world.Box({0, 50, 0}, {10, 10, 10}, boxFlags)) {
        callbacks.current = &record;
        context.worldTree = &world.Tree();
        context.callbacks = &callbacks;
        context.object = &box;
        context.side = kMoveSideServer;
    }
    WorldModelSweepResult Sweep(const QVVector& start, const QVVector& target, std::uint8_t pushOut = 1) {
        WorldModelSweepRequest request;
        request.callbacks = &callbacks;
        request.record = &record;
        request.worldModel = &floor;
        request.start = start;
        request.target = target;
        request.dims = box.dims;
        request.object = &box;
        request.pushOut = pushOut;
        WorldModelSweepResult result;
        WorldModelSweep(request, result);
        return result;
    }
};

TEST(WorldModelSweep, BlockedBoxesArePushedOutOrBackedUp) {
    const struct {
        const char* name;
        std::uint32_t flags;
        std::uint8_t pushOut;
        QVVector target;
        QVVector position;
    } cases[] = {
        {"pushed out 0.1 in front", kFlagSolid, 1, {0, 0, 0}, {0, kTop + 10.1f, 0}},
        {"pushed out keeps the slide", kFlagSolid, 1, {40, 0, 0}, {40, kTop + 10.1f, 0}},
        {"backed up onto the plane along the path", kFlagSolid, 0, {30, -10, 0}, {15, kTop + 10, 0}},
        {"a ray stops at the hit point", kFlagSolid | kFlagRay, 1, {0, -50, 0}, {0, kTop, 0}},
        {"clear of the floor", kFlagSolid, 1, {0, 30, 0}, {0, 30, 0}},
    };
    for (const auto& c : cases) {
        FloorScene scene(1, c.flags);
        const WorldModelSweepResult result = scene.Sweep({0, 50, 0}, c.target, c.pushOut);
        ExpectVectorNear(result.position, c.position, 1e-4f, c.name);
        const bool blocked = c.position != c.target;
        EXPECT_EQ(result.contactCount > 0, blocked) << c.name;
        if (!blocked) continue;
        EXPECT_EQ(scene.record.other, &scene.floor) << c.name;
        EXPECT_EQ(scene.record.plane.normal, QVVector(0, 1, 0)) << c.name;
        EXPECT_TRUE(scene.record.polyHandle.IsValid()) << c.name;
        if (!(c.flags & kFlagRay)) {
            ASSERT_NE(result.standingNode, nullptr) << c.name;
            EXPECT_EQ(*result.standingNode->poly->normal, QVVector(0, 1, 0)) << c.name;
        }
    }
}

// Backing up never leaves the path from start to target: a box resting a
// hair into the floor (within the front tolerance) that moves along it,
// dipping a little further in, stays at its start instead of being thrown
// back against its motion.
TEST(WorldModelSweep, BackingUpStaysOnThePath) {
    FloorScene scene;
    for (const float dip : {0.0002f, 0.0005f}) {
        const QVVector start{0, kTop + 10 - 0.0009f, 0};
        const QVVector target = start + QVVector{100, -dip, 0};
        const WorldModelSweepResult result = scene.Sweep(start, target, 0);
        EXPECT_GT(result.contactCount, 0u) << dip;
        EXPECT_GE(result.position.x, start.x) << dip;
        EXPECT_LE(result.position.x, target.x) << dip;
    }
}

// A box of half size 8 beside the end of a door turned 30 degrees straddles
// the planes of the door's faces without touching them. Passing by, it is
// not held back; running into the door, it stops (backing up along its
// path) or slides, clear of the door either way.
TEST(WorldModelSweep, BesideATurnedDoorsEdgeOnlyThePathDecides) {
    const float half = 15 * 3.14159265f / 180;
    MoveWorld world;
    const Brush slab = BoxBrush({-32, 0, -4}, {32, 128, 4});
    CWorldModelObject& door = world.Model(world.Bsp({slab}, true), {0, 64, 0}, {0, std::sin(half), 0, std::cos(half)});
    const oracle::ConvexSolid solid(PlaceBrushes({slab}, door.objectToWorld).front());
    CQVObject& box = world.Box({0, 1000, 0}, {8, 8, 8});
    RecordingMoveCallbacks callbacks(true);
    CollisionRecord record;
    callbacks.current = &record;
    MoveContext context;
    context.worldTree = &world.Tree();
    context.callbacks = &callbacks;
    context.object = &box;
    context.side = kMoveSideServer;
    const struct {
        const char* name;
        QVVector start;
        QVVector target;
        bool meets;
    } moves[] = {
        {"passing by", {-31, 82, 32}, {-46, 82, 19}, false},
        {"running into it", {21, 63, -29}, {54, 63, 10}, true},
    };
    for (const auto& m : moves) {
        ASSERT_GT(solid.Separation(m.start, box.dims), 0.5) << m.name;
        for (const std::uint8_t pushOut : {0, 1}) {
            box.velocity = {};
            QVVector end = m.target;
            EXPECT_EQ(MoveAgainstWorldModel(end, m.start, box, context, door, pushOut), m.meets) << m.name;
            EXPECT_GT(solid.Separation(end, box.dims), -0.01) << m.name << " " << int{pushOut};
            if (!m.meets) {
                EXPECT_EQ(end, m.target) << m.name << " " << int{pushOut};
                continue;
            }
            EXPECT_GT((end - m.start).Mag(), 1.0f) << m.name << " " << int{pushOut};
            if (pushOut) continue;
            // Backed up along the path, to where it meets the door.
            const QVVector path = m.target - m.start;
            const float along = (end - m.start).Dot(path) / path.MagSqr();
            ExpectVectorNear(end, m.start + path * along, 1e-3f, m.name);
            EXPECT_LT(solid.Separation(m.start + path * (along + 0.01f), box.dims), 0.0) << m.name;
        }
    }
}

TEST(WorldModelSweep, PolygonsWithoutFlagBitZeroNeverBlock) {
    FloorScene scene(0);
    const WorldModelSweepResult result = scene.Sweep({0, 50, 0}, {0, -5, 0});
    EXPECT_EQ(result.position, QVVector(0, -5, 0));
    EXPECT_EQ(result.contactCount, 0u);
}

TEST(WorldModelSweep, TheVelocityLeftKeepsAHairIntoTheSurface) {
    FloorScene scene(1, kFlagSolid | kFlagTouchNotify);
    scene.box.velocity = {20, -300, 0};
    scene.box.forceIgnoreLimitSqr = 100;
    QVVector position{0, 0, 0};
    ASSERT_TRUE(MoveAgainstWorldModel(position, {0, 50, 0}, scene.box, scene.context, scene.floor, 1));
    EXPECT_NEAR(position.y, kTop + 10.1f, 1e-4f);
    ExpectVectorNear(scene.box.velocity, {20, -0.05f, 0}, 1e-4f, "velocity");
    EXPECT_NE(scene.box.internalFlags & kInternalMovePending, 0);
    // The solid box stands on the floor, its top polygon as touched data.
    EXPECT_EQ(scene.box.standingOn, &scene.floor);
    ASSERT_NE(scene.box.touchedData, nullptr);
    // The force of stopping 300 units a second of a mass of 30 (the floor
    // has no touch notify).
    const auto touches = scene.callbacks.Named("OnTouch");
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].object, &scene.box);
    EXPECT_EQ(touches[0].other, &scene.floor);
    EXPECT_NEAR(touches[0].value, 300 * 0.01f * 30, 1e-3f);
    ExpectVectorNear(touches[0].vector, {0, 299.95f, 0}, 1e-3f, "change");

    // Objects without collision are not swept.
    scene.box.SetFlags(kFlagNoCollision);
    QVVector through{0, -50, 0};
    EXPECT_FALSE(MoveAgainstWorldModel(through, {0, 50, 0}, scene.box, scene.context, scene.floor, 1));
    EXPECT_EQ(through, QVVector(0, -50, 0));
}

// A box caught in a polygon at its start raises the count in every pass:
// after 40 it stays where it started, and says so at "DebugLevel" 1.
TEST(WorldModelSweep, ACaughtBoxGoesBackToItsStart) {
    const std::int32_t level = cv::DebugLevel;
    for (const std::int32_t debugLevel : {0, 1}) {
        cv::DebugLevel = debugLevel;
        FloorScene scene;
        PrintCapture prints;
        const QVVector start{0, kTop + 5, 0};
        const WorldModelSweepResult result = scene.Sweep(start, {50, kTop + 5, 0});
        EXPECT_EQ(result.position, start) << debugLevel;
        EXPECT_GE(result.contactCount, 40u) << debugLevel;
        EXPECT_EQ(prints.Count("Error: physics recursed infinitely on a TestObject"), debugLevel == 1 ? 1u : 0u);
    }
    cv::DebugLevel = level;
}

TEST(WorldModelSweep, SweepsHoldAnyNumberOfPendingNodes) {
    constexpr std::uint32_t kWalls = 3000;
    FloorScene scene;
    LoadedBsp& loaded = scene.world.bsps.emplace_back();
    loaded.normals = {{-1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(loaded.Load(WriteBsp(PendingChainBsp(kWalls))));
    CWorldModelObject& chain = scene.world.Model(loaded.bsp, loaded.bsp.GetCentre());
    CQVObject& wide = scene.world.Box({1500.5f, 5, 0}, {1501, 1, 1});
    QVVector position{1500.5f, -5, 0};
    ASSERT_TRUE(MoveAgainstWorldModel(position, wide.pos, wide, scene.context, chain, 1));
    EXPECT_NEAR(position.y, 1.1f, 1e-4f);
}

}  // namespace
