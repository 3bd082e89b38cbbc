#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/support/character_world.h"
#include "world/move/reshape_object.h"
#include "world/move/bsp_box_tests.h"

namespace {

QVRotation YawDegrees(float degrees) {
    const float half = degrees * kQVPi / 360.0f;
    return {0, std::sin(half), 0, std::cos(half)};
}

TEST(SetObjectDims, ShrinkingAndSmallChangesNeverMove) {
    const struct {
        const char* name;
        QVVector dims;
        bool skip;
        QVVector expected;
    } cases[] = {
        {"shrink every axis", {4, 3, 2}, false, {4, 3, 2}},
        {"a change below 0.0001 squared is skipped", {5.005f, 5, 5}, true, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        CharacterWorld side;
        // Walls hard against every side but one.
        side.Level({BoxBrush({5, -50, -50}, {50, 50, 50}), BoxBrush({-50, -50, 5}, {50, 50, 50})});
        CQVObject& box = side.world.Box({0, 0, 0}, {5, 5, 5});
        MoveContext context = side.Context(box);
        QVVector dims = c.dims;
        EXPECT_TRUE(DoSetObjectDims(context, dims, true, c.skip)) << c.name;
        EXPECT_EQ(box.pos, QVVector(0, 0, 0)) << c.name;
        EXPECT_EQ(box.dims, c.expected) << c.name;
        EXPECT_EQ(side.callbacks.Count("OnMoveBegin"), 0u) << c.name;
    }
}

// Growing x from 5 to 10 with a wall 8 to the left: the box grows into
// the free side and is re-centred 0.1 clear of the wall; with a second wall
// 9 to the right it cannot, and everything comes back but the reached dims.
TEST(SetObjectDims, GrowsIntoTheFreeSideOrRestoresEverything) {
    const struct {
        const char* name;
        bool rightWall;
        bool reached;
        float x, dimsX;
    } cases[] = {
        {"wall on the left", false, true, 2.1f, 10},
        {"walls on both sides", true, false, 0, 8.4f},
    };
    for (const auto& c : cases) {
        CharacterWorld side;
        std::vector<Brush> walls{BoxBrush({-60, -50, -50}, {-8, 50, 50})};
        if (c.rightWall) walls.push_back(BoxBrush({9, -50, -50}, {60, 50, 50}));
        side.Level(walls);
        CQVObject& box = side.world.Box({0, 0, 0}, {5, 5, 5});
        MoveContext context = side.Context(box);
        QVVector dims{10, 5, 5};
        EXPECT_EQ(DoSetObjectDims(context, dims, true, true), c.reached) << c.name;
        EXPECT_NEAR(box.pos.x, c.x, 0.01f) << c.name;
        EXPECT_NEAR(dims.x, c.dimsX, 0.01f) << c.name;
        EXPECT_NEAR(box.dims.x, c.reached ? 10 : 5, 0.01f) << c.name;
        EXPECT_EQ(box.dims.y, 5.0f) << c.name;
    }
}

// A crouched character (half height 18) standing up to 36 under a ceiling
// 50 above the floor reaches only about 24.9 and gets its old dims, place
// and ground back.
TEST(SetObjectDims, StandingUpUnderALowCeilingFails) {
    CharacterWorld side;
    CWorldModelObject& level =
        side.Level({BoxBrush({-500, -50, -500}, {500, 0, 500}), BoxBrush({-500, 50, -500}, {500, 100, 500})});
    CQVObject& c = side.Character({0, 18.1f, 0}, {16, 18, 16});
    side.Move(c, c.pos);
    ASSERT_EQ(c.standingOn, &level);
    const QVVector start = c.pos;
    MoveContext context = side.Context(c);
    QVVector dims{16, 36, 16};
    EXPECT_FALSE(DoSetObjectDims(context, dims, true, true));
    EXPECT_NEAR(dims.y, 24.9f, 0.05f);
    EXPECT_EQ(dims.x, 16.0f);
    EXPECT_EQ(c.dims, QVVector(16, 18, 16));
    ExpectVectorNear(c.pos, start, 1e-3f, "position");
    EXPECT_EQ(c.standingOn, &level);
    EXPECT_EQ(c.flags2, kCharacterFlags2);
}

// A revolving door slab 60 long, in its own space, turned by yaw about its
// centre.
struct DoorWorld : CharacterWorld {
    explicit DoorWorld(std::uint32_t doorFlags = kFlagSolid)
        : door(world.Model(world.Bsp({BoxBrush({-30, -50, -2}, {30, 50, 2})}, true), {0, 50, 0}, {}, doorFlags)) {
        door.movementByte = 3;
    }
    void Rotate(CWorldModelObject& model, float degrees) {
        MoveContext context = Context(model);
        DoRotateObject(context, QVRotation::Multiply(YawDegrees(degrees), model.rotation).Normalize());
    }
    CWorldModelObject& door;
};

TEST(RotateObject, BoxCollidersOnlyTurnAndEndTheMove) {
    DoorWorld side(kFlagSolid | kFlagCollideAsBox);
    CQVObject& crate = side.world.Box({30, 50, 3}, {5, 5, 5}, kFlagSolid);
    side.Rotate(side.door, -10);
    EXPECT_NE(side.door.rotation, QVRotation());
    EXPECT_EQ(crate.pos, QVVector(30, 50, 3));
    EXPECT_EQ(side.callbacks.Names(), std::vector<std::string>{"OnMoveEnd"});
    EXPECT_EQ(side.door.internalFlags & kInternalBeingMoved, 0);
}

TEST(RotateObject, NonSolidModelsOnlyTouch) {
    DoorWorld side(kFlagTouchNotify);
    CQVObject& crate = side.world.Box({30, 50, 4}, {5, 5, 5}, kFlagSolid | kFlagTouchNotify);
    side.Rotate(side.door, -10);
    EXPECT_EQ(crate.pos, QVVector(30, 50, 4));
    EXPECT_EQ(side.callbacks.Count("OnTouch"), 2u);
    EXPECT_EQ(side.callbacks.Count("CanPush"), 0u);
}

// Turning in steps of 5 degrees, the door shoves a crate in its way; with
// a wall behind the crate the push is blocked: the game hears it, and the
// door stays where it is (keeping its new rotation).
TEST(RotateObject, PushesWhatItTurnsIntoAndStaysPutWhenBlocked) {
    for (const bool wall : {false, true}) {
        DoorWorld side;
        if (wall) side.Level({BoxBrush({10, 0, 13.5f}, {60, 100, 40})});
        CQVObject& crate = side.world.Box({20, 50, 8}, {5, 5, 5}, kFlagSolid);
        for (int step = 0; step < 6; ++step) side.Rotate(side.door, -5);
        EXPECT_EQ(side.door.pos, QVVector(0, 50, 0)) << wall;
        if (!wall) {
            EXPECT_FALSE(IntersectBoxWithWorldModel(side.door, ShrinkBox(ObjectBox(crate), 0.05f), false));
        }
        if (wall) {
            bool blocked = false;
            for (const auto& call : side.callbacks.Named("OnPushBlocked")) {
                if (call.object == &crate && call.other == &side.door) blocked = true;
            }
            EXPECT_TRUE(blocked);
            EXPECT_LT(crate.pos.z, 13.5f - 5 + 0.01f);
        } else {
            EXPECT_GT(crate.pos.z, 13.5f) << "pushed clear";
            EXPECT_EQ(side.callbacks.Count("OnPushBlocked"), 0u);
        }
    }
}

// Objects standing on a turning platform go where the world-space change
// takes them (lowered 0.1, standing on it again), also when the platform was already turned and
// away from the origin; at most 32 of them.
TEST(RotateObject, CarriesByTheWorldSpaceChange) {
    DoorWorld side;
    CWorldModelObject& platform = side.world.Model(side.world.Bsp({BoxBrush({-50, -5, -50}, {50, 5, 50})}, true),
                                                   {200, 0, 100}, YawDegrees(30));
    std::vector<CQVObject*> riders;
    for (int i = 0; i < 34; ++i) {
        const QVVector at = platform.pos + YawDegrees(30).RotateVector({30, 7, -16.0f + i});
        CQVObject& rider = side.world.Box(at, {1, 1, 1}, kFlagNoCollision);
        rider.SetStandingOn(&platform, nullptr);
        riders.push_back(&rider);
    }
    side.Rotate(platform, 90);
    std::size_t carried = 0;
    for (int i = 0; i < 34; ++i) {
        const QVVector expected = platform.pos + YawDegrees(120).RotateVector({30, 7, -16.0f + i}) - QVVector{0, 0.1f, 0};
        if (VectorDist(riders[i]->pos, expected) < 1e-3f && riders[i]->standingOn == &platform) ++carried;
    }
    EXPECT_EQ(carried, 32u);
}

// A push whose object's end of move turns an attached model: the nested
// rotation gathers and pushes with lists of its own while the outer one
// walks its list.
TEST(RotateObject, NestedRotationThroughAttachments) {
    DoorWorld side;
    CWorldModelObject& inner = side.world.Model(side.world.Bsp({BoxBrush({-20, -20, -2}, {20, 20, 2})}, true),
                                                {0, 50, 200});
    inner.movementByte = 3;
    CQVObject& crate = side.world.Box({20, 50, 8}, {5, 5, 5}, kFlagSolid);
    CQVObject& other = side.world.Box({15, 50, 208}, {5, 5, 5}, kFlagSolid);
    int nested = 0;
    side.callbacks.onMoveEnd = [&](MoveContext& context) {
        if (context.object != &crate || nested > 3) return;
        ++nested;
        side.Rotate(inner, -5);
    };
    for (int step = 0; step < 6; ++step) side.Rotate(side.door, -5);
    EXPECT_GT(nested, 0);
    EXPECT_GT(crate.pos.z, 8.0f);
    EXPECT_GT(other.pos.z, 208.0f);
}

}  // namespace
