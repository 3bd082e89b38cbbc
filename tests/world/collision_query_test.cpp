#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/world/support/character_world.h"

namespace {

constexpr float kBackOff = 0.1f;
constexpr float kRadius = 16.0f;
constexpr float kHalfHeight = 36.0f;

// A floor (top at y = 0) as the level's main world model, and a character
// standing clear above it.
struct FloorWorld : CharacterWorld {
    CWorldModelObject& floor = Level({BoxBrush({-1000, -50, -1000}, {1000, 0, 1000})});
};

TEST(CollisionQuery, StepHeightIsTheSettingPlusAHalf) {
    CharacterWorld side;
    CQVObject& c = side.Character({0, 100, 0});
    MoveContext context = side.Context(c);
    EXPECT_FLOAT_EQ(CollisionQuery(context, 0).GetStepHeight(), 20.5f);

    // Until the game sets it the setting is -1: characters step downwards.
    TestPhysics fresh;
    side.callbacks.physics = &fresh;
    EXPECT_FLOAT_EQ(CollisionQuery(context, 0).GetStepHeight(), -0.5f);
    side.callbacks.physics = nullptr;
    EXPECT_FLOAT_EQ(CollisionQuery(context, 0).GetStepHeight(), -0.5f);

    // The shape: radius the larger of x and z, half height y.
    c.SetDimsNoNotify({10, 30, 12});
    const CollisionQuery wide(context, 0);
    EXPECT_FLOAT_EQ(wide.GetShape().radius, 12.0f);
    EXPECT_FLOAT_EQ(wide.GetShape().halfHeight, 30.0f);
}

TEST(CollisionQuery, PhysicsInterfaceKnowsTheMainWorldModel) {
    FloorWorld side;
    CWorldModelObject& door = side.Level({BoxBrush({0, 0, 0}, {10, 10, 10})}, false);
    EXPECT_EQ(side.physics.IsWorldTreeLinkedModel(&side.floor), QV_YES);
    EXPECT_EQ(side.physics.IsWorldTreeLinkedModel(&door), QV_NO);
    EXPECT_EQ(side.physics.IsWorldTreeLinkedModel(nullptr), QV_NO);
}

// Sweeps stop 0.1 in front of what they hit, measured along its normal and
// not along the path, against blockers and objects alike.
TEST(CollisionQuery, SweepsBackOffATenthAlongTheNormal) {
    const struct {
        const char* name;
        bool blocker;
    } cases[] = {{"blocker wall", true}, {"world-model wall", false}};
    for (const auto& c : cases) {
        CharacterWorld side;
        const BlockerScope blockers(c.blocker ? std::vector<BlockerSource>{SquareBlocker({-1, 0, 0}, {100, 0, 0}, 500)}
                                              : std::vector<BlockerSource>{});
        if (!c.blocker) side.Level({BoxBrush({100, -500, -500}, {200, 500, 500})});
        CQVObject& character = side.Character({0, 0, 0});
        MoveContext context = side.Context(character);
        CollisionQuery query(context, 0);
        // At 45 degrees, to 0.05 beyond the contact.
        const float reach = 100 - kRadius + 0.05f;
        SweepResult hit;
        const QVVector to{reach, 0, reach};
        query.Sweep({0, 0, 0}, to, hit);
        ASSERT_TRUE(hit.hit) << c.name;
        const QVVector reached = VectorLerp({0, 0, 0}, to, hit.fraction);
        EXPECT_NEAR(reached.x, 100 - kRadius - kBackOff, 0.002f) << c.name;
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f) << c.name;
        EXPECT_EQ(hit.object, c.blocker ? nullptr : static_cast<CQVObject*>(&side.world.models.front()))
            << c.name;
    }
}

// A slide keeps the along-wall part of the motion, clipped with a hair to
// spare; two walls at 90 degrees hold it in the corner.
TEST(CollisionQuery, SlidesAlongOneWallAndStopsInACorner) {
    FloorWorld side;
    side.Level({BoxBrush({100, 0, -500}, {200, 200, 500}), BoxBrush({-500, 0, 100}, {100, 200, 200})});
    CQVObject& c = side.Character({0, kHalfHeight + kBackOff, -200});
    MoveContext context = side.Context(c);
    CollisionQuery query(context, 0);
    QVVector slid;
    // 45 degrees into the x wall, far from the z wall.
    EXPECT_TRUE(query.SlideMove(c.pos, c.pos + QVVector{150, 0, 150}, slid, nullptr));
    // The 1.001 clip leaves a thousandth of the unused motion into the wall.
    const float unused = 150 - (100 - kRadius - kBackOff);
    EXPECT_NEAR(slid.x, 100 - kRadius - kBackOff - 0.001f * unused, 0.002f);
    EXPECT_NEAR(slid.z, -200 + 150, 0.2f);
    EXPECT_NEAR(slid.y, c.pos.y, 1e-4f);

    // Into the corner: 0.1 from both walls.
    EXPECT_TRUE(query.SlideMove({50, c.pos.y, 50}, {150, c.pos.y, 150}, slid, nullptr));
    EXPECT_NEAR(slid.x, 100 - kRadius - kBackOff, 0.02f);
    EXPECT_NEAR(slid.z, 100 - kRadius - kBackOff, 0.02f);
}

// A floor blocker, then a slope rising along +x that the slide meets: a
// slope within the 0.999 cosine of the floor stops the slide at the
// contact, a steeper one leaves the crease (along z), and a third surface
// across the crease stops it again.
TEST(CollisionQuery, SecondPlaneCreasesUnlessParallelAndAThirdStops) {
    const auto slope = [](float degrees) {
        const float a = degrees * kQVPi / 180.0f;
        return SquareBlocker({-std::sin(a), std::cos(a), 0}, {200, 0, 0}, 400);
    };
    const QVVector start{0, 40, 0};
    const QVVector target{300, 30, 300};
    const struct {
        const char* name;
        std::vector<BlockerSource> polys;
        float minZ, maxZ;
    } cases[] = {
        {"floor alone", {SquareBlocker({0, 1, 0}, {0, 0, 0}, 1000)}, 299, 301},
        {"near-parallel slope", {SquareBlocker({0, 1, 0}, {0, 0, 0}, 1000), slope(2)}, 100, 200},
        {"crease", {SquareBlocker({0, 1, 0}, {0, 0, 0}, 1000), slope(30)}, 260, 301},
        {"third surface",
         {SquareBlocker({0, 1, 0}, {0, 0, 0}, 1000), slope(30), SquareBlocker({0, 0, -1}, {0, 0, 250}, 1000)},
         250 - kRadius - kBackOff - 0.05f, 250 - kRadius - kBackOff + 0.05f},
    };
    for (const auto& c : cases) {
        CharacterWorld side;
        const BlockerScope blockers(c.polys);
        ASSERT_TRUE(blockers.loaded) << c.name;
        CQVObject& character = side.Character(start);
        MoveContext context = side.Context(character);
        CollisionQuery query(context, 0);
        QVVector slid;
        EXPECT_TRUE(query.SlideMove(start, target, slid, nullptr)) << c.name;
        EXPECT_GE(slid.z, c.minZ) << c.name;
        EXPECT_LE(slid.z, c.maxZ) << c.name;
        EXPECT_GE(slid.y, kHalfHeight) << c.name;
    }
}

// Walking into a riser: an 18-unit step is climbed, a 24-unit ledge is not,
// and a riser whose polygons have flag bit 2 is never stepped onto.
TEST(CollisionQuery, StepsUpOnlyOntoWhatTheStepHeightAndFlagsAllow) {
    const struct {
        const char* name;
        float height;
        std::uint8_t polyFlags;
        bool climbs;
    } cases[] = {
        {"18-unit step", 18, 1, true},
        {"24-unit ledge", 24, 1, false},
        {"step that forbids stepping", 18, 1 | kPolyFlagNoStep, false},
    };
    for (const auto& c : cases) {
        FloorWorld side;
        side.Level({BoxBrush({100, 0, -500}, {400, c.height, 500}).WithFlags(c.polyFlags, 0)});
        CQVObject& character = side.Character({0, kHalfHeight + kBackOff, 0});
        side.Move(character, character.pos);  // settles it onto the floor
        side.Move(character, character.pos + QVVector{150, 0, 0});
        if (c.climbs) {
            EXPECT_NEAR(character.pos.y, c.height + kHalfHeight + kBackOff, 0.05f) << c.name;
            EXPECT_NEAR(character.pos.x, 150, 0.05f) << c.name;
        } else {
            EXPECT_NEAR(character.pos.y, kHalfHeight + kBackOff, 0.05f) << c.name;
            EXPECT_NEAR(character.pos.x, 100 - kRadius - kBackOff, 0.07f) << c.name;
            EXPECT_LT(character.pos.x, 100 - kRadius - kBackOff) << c.name;
        }
    }
}

// Straight up or down with stepping allowed is a plain slide: next to a
// ledge it neither climbs nor moves sideways.
TEST(CollisionQuery, VerticalMovesNeverStep) {
    for (const float dy : {30.0f, -30.0f}) {
        FloorWorld side;
        side.Level({BoxBrush({16.05f, 0, -500}, {400, 18, 500})});
        CQVObject& stepper = side.Character({0, kHalfHeight + 40, 0});
        CQVObject& slider = side.Character({0, kHalfHeight + 40, 300});
        slider.flags2 = kFlags2CollisionQuery;
        side.Move(stepper, stepper.pos + QVVector{0, dy, 0});
        side.Move(slider, slider.pos + QVVector{0, dy, 0});
        EXPECT_EQ(stepper.pos.x, 0.0f) << dy;
        EXPECT_NEAR(stepper.pos.y, slider.pos.y, 1e-4f) << dy;
    }
}

TEST(CollisionQuery, NonFiniteTargetsEndAtTheStart) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const QVVector target : {QVVector{inf, 0, 0}, QVVector{0, nan, 0}, QVVector{-inf, nan, inf}}) {
        FloorWorld side;
        CQVObject& c = side.Character({5, kHalfHeight + kBackOff, 5});
        const QVVector start = c.pos;
        side.Move(c, target);
        EXPECT_EQ(c.pos, start);
    }
}

// Standing on walkable ground, a probe that finds a 60-degree slope looks
// along it from a step higher: a slope that goes on rising becomes the
// ground, a steep bump lower than a step leaves the old ground in place.
TEST(CollisionQuery, SteepProbeKeepsWalkableGroundUnlessTheSlopeRises) {
    const float run60 = 1.0f / std::tan(60.0f * kQVPi / 180.0f);
    const struct {
        const char* name;
        float rampHeight;
        bool takesRamp;
    } cases[] = {{"long 60-degree ramp", 100, true}, {"low 60-degree bump", 4, false}};
    for (const auto& c : cases) {
        FloorWorld side;
        CWorldModelObject& ramp =
            side.Level({RampBrush({0, 0, -200}, {c.rampHeight * run60, c.rampHeight, 200})}, false);
        CQVObject& character = side.Character({-100, kHalfHeight + kBackOff, 0});
        MoveContext context = side.Context(character);
        CollisionQuery query(context, kMoveLeaveGround);
        query.ProbeGround(character.pos);
        ASSERT_EQ(character.standingOn, &side.floor) << c.name;
        ASSERT_NE(character.touchedData, nullptr) << c.name;
        // Over the ramp: the uphill rim of the bottom disc 0.3 above it.
        const float rimX = 1.0f;
        const QVVector over{rimX - kRadius, rimX / run60 + 0.3f + kHalfHeight, 0};
        query.ProbeGround(over);
        EXPECT_EQ(character.standingOn, c.takesRamp ? static_cast<CQVObject*>(&ramp) : &side.floor) << c.name;
    }
}

// The final touch pass: a touch-notify character that ends against a
// solid box tells both (the collision response), a non-solid one touches.
TEST(CollisionQuery, TouchPassReportsWhatTheGrownShapeMeets) {
    for (const bool solid : {true, false}) {
        FloorWorld side;
        // Too tall to step onto.
        CQVObject& crate = side.world.Box({60, 40, 0}, {10, 40, 10}, solid ? kFlagSolid : kFlagTouchSolid);
        CQVObject& c = side.Character({0, kHalfHeight + kBackOff, 0});
        c.forceIgnoreLimitSqr = 0;  // a response at rest still reaches the game
        side.Move(c, c.pos + QVVector{40, 0, 0});
        bool toldCharacter = false;
        for (const auto& call : side.callbacks.Named("OnTouch")) {
            if (call.object == &c && call.other == &crate) toldCharacter = true;
        }
        EXPECT_TRUE(toldCharacter) << solid;
        if (solid) {
            EXPECT_LT(c.pos.x, 60 - 10 - kRadius) << solid;
        }
    }
}

}  // namespace
