/*
 * Checks what happens when a moving object meets another at its target: either the other is shoved
 * 0.1 clear, or the mover's target is cut back to 0.1 short of contact. One scene has a lift
 * rising under a box or a character, the other a box running into a door. Both put the mover at
 * its target first, then pass WorldModelPush the start, a target it may change and the object met.
 * The movement byte, the side, the push list and kInternalNeverMoved decide which of the two gives
 * way.
 */
#include <gtest/gtest.h>

#include "support/recording_move_callbacks.h"
#include "tests/world/support/move_world.h"
#include "world/move/world_model_push.h"

namespace {

constexpr float kLiftRise = 30.0f;

// A lift slab (top at y = 10) stored in its own space, about to rise by 30
// under an object standing clear 0.5 above it. The object phase places the
// mover at its target before it meets anything.
struct LiftScene {
    // The world comes first because lift and rider are built out of it, and members are
    // initialised in the order they are declared.
    MoveWorld world;
    CWorldModelObject& lift;
    CQVObject& rider;
    RecordingMoveCallbacks callbacks{true};
    MoveContext context;
    QVVector start;
    QVVector target;

    // The slab is 10 high with its centre at y = 5. Both riders have their underside at 10.5: 46.5
    // - 36 for the character and 20.5 - 10 for the box.
    explicit LiftScene(bool query)
        : lift(world.Model(world.Bsp({BoxBrush({-50, 0, -50}, {50, 10, 50})}, true), {0, 5, 0})),
          rider(query ? world.Box({0, 46.5f, 0}, {16, 36, 16}, kFlagSolid | kFlagTouchNotify)
                      : world.Box({0, 20.5f, 0}, {10, 10, 10})) {
        if (query) rider.flags2 = kFlags2CollisionQuery;
        context.worldTree = &world.Tree();
        context.callbacks = &callbacks;
        context.object = &lift;
        context.pushPriority = 2;
        context.side = kMoveSideServer;
        start = lift.pos;
        target = start + QVVector{0, kLiftRise, 0};
        lift.SetPos(target);
    }
};

TEST(WorldModelPush, ALiftShovesWhatItCanAndStopsAtWhatItCannot) {
    // The lift's target of 35 puts its top at 40, so a pushed rider ends with its underside at
    // 40.1. A stopped lift ends with its top 0.1 below the rider: 10.5 - 0.1 - 5 = 5.4.
    const struct {
        const char* name;
        bool query;
        std::uint8_t riderByte;  // the lift's priority is 2
        bool pinned;             // the rider is never moved
        bool changed;
        float riderY;
        float liftTargetY;
        bool blocked;
    } cases[] = {
        {"box pushed clear on top", false, 0, false, false, 40.1f + 10, 35, false},
        {"box of a higher byte stops the lift", false, 5, false, true, 20.5f, 5.4f, false},
        {"pinned box", false, 0, true, true, 20.5f, 5.4f, true},
        {"character pushed clear on top", true, 0, false, false, 40.1f + 36, 35, false},
        {"character of a higher byte stops the lift", true, 5, false, true, 46.5f, 5.4f, false},
        {"pinned character shortens the lift too", true, 0, true, true, 46.5f, 5.4f, true},
    };
    for (const auto& c : cases) {
        LiftScene scene(c.query);
        scene.rider.movementByte = c.riderByte;
        if (c.pinned) {
            // The callback is set to allow the push, so the refusal can come only from
            // kInternalNeverMoved.
            scene.rider.internalFlags |= kInternalNeverMoved;
            scene.callbacks.canPush = true;
        }
        // Starts at a value that is neither 0 nor 1, so reading 1 afterwards proves the function
        // wrote it.
        std::uint8_t hit = 7;
        QVVector target = scene.target;
        EXPECT_EQ(WorldModelPush(scene.start, target, scene.context, scene.rider, hit), c.changed) << c.name;
        EXPECT_EQ(hit, 1) << c.name;
        EXPECT_NEAR(scene.rider.pos.y, c.riderY, 1e-3f) << c.name;
        EXPECT_NEAR(target.y, c.liftTargetY, 1e-3f) << c.name;
        EXPECT_EQ(target.x, 0.0f) << c.name;
        const auto blocked = scene.callbacks.Named("OnPushBlocked");
        // Only a pinned rider is reported as blocked; a stop by a higher byte makes no such call.
        ASSERT_EQ(blocked.size(), c.blocked ? 1u : 0u) << c.name;
        if (c.blocked) {
            EXPECT_EQ(blocked[0].object, &scene.rider) << c.name;
            EXPECT_EQ(blocked[0].other, &scene.lift) << c.name;
        }
    }
}

// Two ways to do nothing: a target equal to the start, and a rider whose underside at 190 is far
// above the lift's top at 40. In the second case CanPush is not even asked.
TEST(WorldModelPush, NothingHappensWithoutAMoveOrAContact) {
    LiftScene still(false);
    QVVector target = still.start;
    std::uint8_t hit = 7;
    EXPECT_FALSE(WorldModelPush(still.start, target, still.context, still.rider, hit));
    EXPECT_EQ(hit, 0);

    LiftScene far(false);
    far.rider.SetPos({0, 200, 0});
    target = far.target;
    EXPECT_FALSE(WorldModelPush(far.start, target, far.context, far.rider, hit));
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(far.rider.pos, QVVector(0, 200, 0));
    EXPECT_EQ(far.callbacks.Count("CanPush"), 0u);
}

// A box object running along +x into a door (its face at x = 13).
struct DoorScene {
    MoveWorld world;
    CWorldModelObject& door;
    CQVObject& mover;
    RecordingMoveCallbacks callbacks;
    MoveContext context;
    QVVector start{-30, 0, 0};
    QVVector target{10, 0, 0};
    CQVObject* pushList[1] = {nullptr};

    explicit DoorScene(bool server)
        : door(world.Model(world.Bsp({BoxBrush({-2, -50, -50}, {2, 50, 50})}, true), {15, 0, 0})),
          mover(world.Box({-30, 0, 0}, {10, 10, 10})),
          callbacks(server) {
        context.worldTree = &world.Tree();
        context.callbacks = &callbacks;
        context.object = &mover;
        context.pushPriority = 2;
        context.side = server ? kMoveSideServer : kMoveSideClient;
        // At x = 10 the mover's front is at 20, which is 7 past the door's face.
        mover.SetPos(target);
    }
};

TEST(WorldModelPush, AnObjectPushesADoorWhenAllowedElseStopsAtIt) {
    // A pushed door ends 0.1 in front of the mover: 20 + 0.1 + 2 = 22.1. A stopped mover ends 0.1
    // before the door: 13 - 0.1 - 10 = 2.9.
    const struct {
        const char* name;
        bool server;
        bool pushList;
        std::uint8_t doorByte;
        bool pinned;
        bool changed;
        float doorX;
        float moverTargetX;
        bool blocked;
    } cases[] = {
        {"server pushes a lower byte", true, false, 0, false, false, 22.1f, 10, false},
        {"server stops at a higher byte", true, false, 3, false, true, 15, 2.9f, false},
        {"client without a push list stops", false, false, 0, false, true, 15, 2.9f, false},
        {"client with a push list pushes", false, true, 0, false, false, 22.1f, 10, false},
        {"a pinned door stops the mover at its face", true, false, 0, true, true, 15, 2.9f, true},
    };
    for (const auto& c : cases) {
        DoorScene scene(c.server);
        scene.door.movementByte = c.doorByte;
        if (c.pushList) {
            // The single slot holds null, so it is having a list that lets the client push, not
            // finding the door in it.
            scene.context.pushList = scene.pushList;
            scene.context.pushCount = 1;
        }
        if (c.pinned) {
            scene.door.internalFlags |= kInternalNeverMoved;
            scene.callbacks.canPush = true;
        }
        std::uint8_t hit = 0;
        QVVector target = scene.target;
        EXPECT_EQ(WorldModelPush(scene.start, target, scene.context, scene.door, hit), c.changed) << c.name;
        EXPECT_EQ(hit, 1) << c.name;
        EXPECT_NEAR(scene.door.pos.x, c.doorX, 1e-3f) << c.name;
        EXPECT_NEAR(target.x, c.moverTargetX, 1e-3f) << c.name;
        EXPECT_EQ(scene.callbacks.Count("OnPushBlocked"), c.blocked ? 1u : 0u) << c.name;
    }
}

TEST(WorldModelPush, BackOffStopsTheShapeATenthInFrontAlongTheNormal) {
    // Straight in: a tenth of the move's length back.
    EXPECT_NEAR(BackOffSweepFraction(0.5f, {-1, 0, 0}, {0, 0, 0}, {10, 0, 0}), 0.49f, 1e-6f);
    // At 60 degrees to the plane, farther along the path.
    EXPECT_NEAR(BackOffSweepFraction(0.5f, {-0.5f, 0.8660254f, 0}, {0, 0, 0}, {10, 0, 0}), 0.48f, 1e-6f);
    // Never below zero; a move along the plane is not backed off.
    EXPECT_EQ(BackOffSweepFraction(0.001f, {-1, 0, 0}, {0, 0, 0}, {10, 0, 0}), 0.0f);
    // This move has no part along the normal, so no distance back along the path could gain the
    // tenth, and dividing by that part would be a division by zero.
    EXPECT_EQ(BackOffSweepFraction(0.5f, {0, 1, 0}, {0, 0, 0}, {10, 0, 0}), 0.5f);
}

}  // namespace
