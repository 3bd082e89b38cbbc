// Characters, crates, the door and the lift of the sample world, moved
// frame by frame as the server moves them.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/support/scenario_world.h"
#include "world/move/bsp_box_tests.h"

namespace {

constexpr float kBackOff = 0.1f;
constexpr float kRadius = 16.0f;
constexpr float kHalfHeight = 36.0f;
constexpr float kStanding = kHalfHeight + kBackOff;  // centre above the ground
constexpr float kWalkSpeed = 250.0f;

using MovementScenario = ScenarioWorld;

TEST_F(MovementScenario, WalksUpTheEighteenUnitSteps) {
    CQVObject& c = Character({-480, kStanding, -430});
    ASSERT_EQ(c.standingOn, level);
    for (int step = 1; step <= 4; ++step) {
        // Each frame climbs at most one step.
        for (int i = 0; i < 100 && c.pos.y < 18.0f * step + kStanding - 1; ++i) Walk(c, {kWalkSpeed, 0, 0}, 1);
        EXPECT_NEAR(c.pos.y, 18.0f * step + kStanding, kBackOff) << step;
        EXPECT_EQ(c.standingOn, level) << step;
        const auto* node = static_cast<const WorldBspNode*>(c.touchedData);
        ASSERT_NE(node, nullptr) << step;
        EXPECT_NEAR(node->poly->normal->y, 1.0f, 1e-5f) << step;
        EXPECT_NEAR(node->poly->distance, 18.0f * step, 1e-3f) << step;
    }
}

TEST_F(MovementScenario, StopsAtTheTwentyFourUnitLedge) {
    CQVObject& c = Character({-300, kStanding, -430});
    Walk(c, {kWalkSpeed, 0, 0}, 60);
    EXPECT_NEAR(c.pos.y, kStanding, 0.05f);
    EXPECT_NEAR(c.pos.x, -250 - kRadius - kBackOff, 0.07f);
}

TEST_F(MovementScenario, SlidesAlongAWallAtFortyFiveDegrees) {
    CQVObject& c = Character({450, kStanding, 260});
    const QVVector start = c.pos;
    const QVVector along = NormalizeVector({1, 0, 1}) * 150.0f;
    Move(c, start + along);
    // Stopped 0.1 (and a hair) from the wall at x 512, keeping the along-wall
    // part of the motion.
    EXPECT_NEAR(c.pos.x, 512 - kRadius - kBackOff, 0.1f);
    EXPECT_LT(c.pos.x, 512 - kRadius - kBackOff);
    EXPECT_NEAR(c.pos.z, start.z + along.z, 0.5f);
}

TEST_F(MovementScenario, StopsInANinetyDegreeCorner) {
    CQVObject& c = Character({450, kStanding, 450});
    Walk(c, NormalizeVector({1, 0, 1}) * kWalkSpeed, 40);
    EXPECT_NEAR(c.pos.x, 512 - kRadius - kBackOff, 0.1f);
    EXPECT_NEAR(c.pos.z, 512 - kRadius - kBackOff, 0.1f);
}

// The 30 and 45 degree ramps are walkable: walked up (the 45-degree one
// from a standing start on it, the ramps being closer together than a
// character is wide) and let go half-way, the character stands and does not
// slide back.
TEST_F(MovementScenario, WalksUpTheWalkableRamps) {
    const struct {
        float foot, run;
        bool startOnRamp;
    } ramps[] = {{-100, 83.138f, false}, {0, 48, true}};
    for (const auto& r : ramps) {
        const float slope = 48 / r.run;
        const QVVector start = r.startOnRamp ? QVVector{r.foot + 4 - kRadius, (r.foot + 4) * slope + kStanding, -430}
                                             : QVVector{r.foot - 40, kStanding, -430};
        CQVObject& c = Character(start);
        const float startY = c.pos.y;
        for (int i = 0; i < 300 && c.pos.x < r.foot + r.run / 2; ++i) Walk(c, {kWalkSpeed / 2, 0, 0}, 1);
        EXPECT_GT(c.pos.y, startY + 10) << r.foot;
        EXPECT_EQ(c.standingOn, level) << r.foot;
        const QVVector halfWay = c.pos;
        c.velocity = {};
        c.acceleration = {};
        for (int i = 0; i < 30; ++i) Frame(c);
        EXPECT_NEAR(c.pos.x, halfWay.x, 0.5f) << r.foot;
        EXPECT_NEAR(c.pos.y, halfWay.y, 0.5f) << r.foot;
        om_DestroyObject(objects, &c);
    }
}

// The 60-degree ramp: walking into it gains at most a step and stops. Set
// down on it, the character stands on it as steep ground and, let go,
// slides down at 980 along it.
TEST_F(MovementScenario, SteepRampHoldsItBackThenLetsItSlide) {
    CQVObject& c = Character({60, kStanding, -430});
    Walk(c, {kWalkSpeed, 0, 0}, 40);
    EXPECT_LE(c.pos.y, kStanding + 20.5f + kBackOff);
    EXPECT_LT(c.pos.x, 100 - kRadius);
    const float tan60 = std::tan(60.0f * kQVPi / 180.0f);
    // Dropped onto the slope from just above it.
    c.ClearStandingOn();
    Move(c, {110, (110 + kRadius - 100) * tan60 + kHalfHeight + 2, -430}, kMoveTeleport | kMovePushed);
    c.velocity = {};
    c.acceleration = {};
    for (int i = 0; i < 20 && !c.standingOn; ++i) Frame(c);
    ASSERT_EQ(c.standingOn, level);
    const auto* node = static_cast<const WorldBspNode*>(c.touchedData);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->poly->normal->y, 0.5f, 1e-3f);
    const QVVector before = c.pos;
    for (int i = 0; i < 2; ++i) {
        c.acceleration = {};  // the game adds no force of its own
        Frame(c);
        // Gravity turned along the slope, at its full 980, downhill.
        EXPECT_NEAR(c.acceleration.Mag(), 980.0f, 1.0f);
        EXPECT_LT(c.acceleration.x, 0.0f);
        EXPECT_LT(c.acceleration.y, 0.0f);
    }
    EXPECT_LT(c.pos.x, before.x);
    EXPECT_LT(c.pos.y, before.y);
}

TEST_F(MovementScenario, BlockerWallStopsCharactersButNotBoxes) {
    CQVObject& c = Character({-300, kStanding, 75});
    Walk(c, {kWalkSpeed, 0, 0}, 60);
    EXPECT_NEAR(c.pos.x, -200 - kRadius - kBackOff, 0.07f);
    CQVObject& box = Crate({-300, 20, 130}, 10);
    Move(box, {-100, 20, 130});
    EXPECT_EQ(box.pos, QVVector(-100, 20, 130));
}

TEST_F(MovementScenario, RidesTheLiftUpAndBack) {
    const float top = 8.0f;
    CQVObject& c = Character({350, top + kStanding + 0.05f, 50});
    ASSERT_EQ(c.standingOn, lift);
    const QVVector start = lift->pos;
    for (int i = 1; i <= 20; ++i) Move(*lift, start + QVVector{0, 5.0f * i, 0});
    EXPECT_EQ(lift->pos, start + QVVector(0, 100, 0));
    EXPECT_NEAR(c.pos.y, top + 100 + kStanding, 0.2f);
    EXPECT_EQ(c.standingOn, lift);
    for (int i = 19; i >= 0; --i) Move(*lift, start + QVVector{0, 5.0f * i, 0});
    EXPECT_NEAR(c.pos.y, top + kStanding, 0.2f);
    EXPECT_EQ(c.standingOn, lift);
}

TEST_F(MovementScenario, LiftStopsUnderAPinnedCharacter) {
    CQVObject& c = Character({350, 8 + kStanding + 0.05f, 50});
    const QVVector start = lift->pos;
    // Driven up 5 a frame from wherever it is.
    for (int i = 1; i <= 60; ++i) Move(*lift, lift->pos + QVVector{0, 5, 0});
    // The room's ceiling is at 256: the character's top stops under it, the
    // lift short of the 300 it was sent.
    EXPECT_LE(c.pos.y + kHalfHeight, 256.0f);
    EXPECT_LT(lift->pos.y, start.y + 300 - 50);
    EXPECT_TRUE(Heard("OnPushBlocked", &c, lift));
}

// The door turns about its middle; its half towards +x swings north. A
// crate there is pushed clear; with a block behind it that the crate meets
// (touch notify) and cannot move (byte 9), the push is blocked, the game
// hears it and the door stays in place.
TEST_F(MovementScenario, DoorPushesACrateOrIsBlocked) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        CQVObject& crate = Crate({20, 16, 236}, 8);
        CQVObject* block = blocked ? &Crate({8, 16, 254}, 8, 9) : nullptr;
        if (block) block->flags |= kFlagTouchNotify;
        const QVVector doorAt = door->pos;
        for (int step = 0; step < 18; ++step) Turn(*door, -5);
        EXPECT_EQ(door->pos, doorAt);
        if (blocked) {
            EXPECT_TRUE(Heard("OnPushBlocked", &crate, door));
        } else {
            EXPECT_FALSE(IntersectBoxWithWorldModel(*door, ShrinkBox(ObjectBox(crate), 0.05f), false));
            EXPECT_GT(crate.pos.z, 236.0f);
        }
        // Back to the start for the next case.
        for (int step = 0; step < 18; ++step) Turn(*door, 5);
        om_DestroyObject(objects, &crate);
        if (block) om_DestroyObject(objects, block);
        callbacks.calls.clear();
    }
}

// A crate moving out through the doorway while the door stands turned in
// it is pushed out by the door sideways into the wall beside the doorway.
// The walk again must see that wall: there is no clear place on the way,
// so the crate stays where it was.
TEST_F(MovementScenario, DoorPushOutDoesNotPutACrateIntoTheWall) {
    for (int step = 0; step < 5; ++step) Turn(*door, 5);
    const QVVector start{17.5f, 17.2f, 216.9f};
    CQVObject& crate = Crate(start, 8);
    ASSERT_FALSE(IntersectBoxWithWorldModel(*level, ObjectBox(crate), false));
    ASSERT_FALSE(IntersectBoxWithWorldModel(*door, ObjectBox(crate), false));
    Move(crate, {22.4f, 10.3f, 176.8f});
    EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, crate.pos));
    EXPECT_FALSE(IntersectBoxWithWorldModel(*level, ShrinkBox(ObjectBox(crate), 0.05f), false));
    EXPECT_FALSE(IntersectBoxWithWorldModel(*door, ShrinkBox(ObjectBox(crate), 0.05f), false));
    EXPECT_EQ(crate.pos, start);
}

// A crate beside the end of the door turned 30 degrees moves past it and
// up: its box straddles the planes of the faces it runs into, and it must
// be stopped at them (it went on to end inside the door).
TEST_F(MovementScenario, CrateMovedIntoTheTurnedDoorStopsAtIt) {
    for (int step = 0; step < 6; ++step) Turn(*door, 5);
    for (const bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        const QVVector start{-25.51754f, 24.30034f, 233.2524f};
        CQVObject& crate = Crate(start, 5.315428f);
        if (notify) crate.flags |= kFlagTouchNotify;
        ASSERT_FALSE(IntersectBoxWithWorldModel(*door, ObjectBox(crate), false));
        Move(crate, {27.32596f, 50.56273f, 185.5016f});
        EXPECT_FALSE(IntersectBoxWithWorldModel(*door, ShrinkBox(ObjectBox(crate), 0.05f), false));
        EXPECT_FALSE(IntersectBoxWithWorldModel(*level, ShrinkBox(ObjectBox(crate), 0.05f), false));
        om_DestroyObject(objects, &crate);
    }
}

// A touch-notify box of byte 2 runs into a crate of byte 1 (pushed along,
// the mover keeps its speed) and then into one of byte 3 (stopped at its
// face, its speed into it removed).
TEST_F(MovementScenario, MovementBytesDecideWhoKeepsItsSpeed) {
    CQVObject& mover = Make(OBJTYPE_OBJECT, {-400, 20, 300}, {10, 10, 10}, kFlagSolid | kFlagTouchNotify);
    mover.movementByte = 2;
    CQVObject& light = Crate({-370, 20, 300}, 10, 1);
    CQVObject& heavy = Crate({-250, 20, 300}, 10, 3);
    const QVVector speed{200, 0, 0};
    mover.velocity = speed;
    for (int i = 0; i < 20; ++i) Move(mover, mover.pos + QVVector{4, 0, 0});
    EXPECT_GT(light.pos.x, -370.0f);
    EXPECT_EQ(mover.velocity, speed);
    for (int i = 0; i < 40; ++i) Move(mover, mover.pos + QVVector{4, 0, 0});
    // The crates do not notify: the light one passes into the heavy one.
    EXPECT_EQ(heavy.pos, QVVector(-250, 20, 300));
    EXPECT_NEAR(mover.pos.x + 10, heavy.pos.x - 10, 0.2f);
    EXPECT_NEAR(mover.velocity.x, 0.0f, 1e-3f);
}

TEST_F(MovementScenario, CrouchedCharacterCannotStandUnderTheLowCeiling) {
    CQVObject& c = Character({300, 18 + kBackOff, -400}, {16, 18, 16});
    const QVVector start = c.pos;
    MoveContext context = Context(c);
    QVVector dims{16, 36, 16};
    EXPECT_FALSE(DoSetObjectDims(context, dims, true, true));
    EXPECT_EQ(dims.x, 16.0f);
    EXPECT_NEAR(dims.y, 24.9f, 0.05f);
    EXPECT_EQ(dims.z, 16.0f);
    EXPECT_EQ(c.dims, QVVector(16, 18, 16));
    ExpectVectorNear(c.pos, start, 1e-3f, "position");
}

// The lift turns 90 degrees about its own axis under a box standing off
// its centre: the box goes where the world-space turn takes it and rests
// on the lift again.
TEST_F(MovementScenario, BoxOnATurningLiftIsCarriedByTheWorldSpaceTurn) {
    // Resting as a push-out leaves it, 0.1 above.
    CQVObject& box = Crate({380, 8 + 5 + kBackOff, 50}, 5);
    box.SetStandingOn(lift, nullptr);
    Turn(*lift, 90);
    const QVVector offset{30, 9, 0};
    const float half = 90 * kQVPi / 360.0f;
    const QVVector expected = lift->pos + QVRotation(0, std::sin(half), 0, std::cos(half)).RotateVector(offset);
    EXPECT_NEAR(box.pos.x, expected.x, 0.01f);
    EXPECT_NEAR(box.pos.z, expected.z, 0.01f);
    EXPECT_NEAR(box.pos.y, 8 + 5, 0.01f);
    EXPECT_EQ(box.standingOn, lift);
}

}  // namespace
