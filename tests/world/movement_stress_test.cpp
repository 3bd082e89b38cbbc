// Seeded random play on the sample world: characters walk, jump, crouch and
// make long moves, crates are shoved about, the lift goes up and down and
// the door swings, all at once. After every step each position must be
// finite, and no character or crate centre may end inside the level's solid
// or outside the room.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/random.h"
#include "tests/world/support/scenario_world.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/move_object.h"

namespace {

constexpr float kPi = 3.14159265f;

bool Finite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class MovementStress : public ScenarioWorld {
protected:
    float Unit() { return static_cast<float>(random.NextUnit()); }
    float Between(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    QVVector Level(float length) {
        const float angle = Between(0, 2 * kPi);
        return {std::cos(angle) * length, 0, std::sin(angle) * length};
    }

    void Check(const char* what, int step) {
        for (CQVObject* object : all) {
            ASSERT_TRUE(Finite(object->pos)) << what << " step " << step;
            ASSERT_TRUE(Finite(object->velocity)) << what << " step " << step;
        }
        for (CQVObject* crate : crates) {
            const QVVector& p = crate->pos;
            EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, p))
                << what << " crate step " << step << " at " << p.x << " " << p.y << " " << p.z;
            EXPECT_GT(p.x, -512.0f) << what << " crate step " << step;
            EXPECT_LT(p.x, 512.0f) << what << " crate step " << step;
            EXPECT_GT(p.z, -512.0f) << what << " crate step " << step;
            EXPECT_LT(p.z, 512.0f) << what << " crate step " << step;
            EXPECT_GT(p.y, 0.0f) << what << " crate step " << step;
            EXPECT_LT(p.y, 256.0f) << what << " crate step " << step;
        }
        for (CQVObject* c : characters) {
            const QVVector& p = c->pos;
            EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, p))
                << what << " step " << step << " at " << p.x << " " << p.y << " " << p.z;
            EXPECT_GT(p.x, -512.0f + c->dims.x - 0.5f) << what << " step " << step;
            EXPECT_LT(p.x, 512.0f - c->dims.x + 0.5f) << what << " step " << step;
            EXPECT_GT(p.z, -512.0f + c->dims.z - 0.5f) << what << " step " << step;
            EXPECT_LT(p.z, 512.0f - c->dims.z + 0.5f) << what << " step " << step;
            EXPECT_GT(p.y, c->dims.y - 0.5f) << what << " step " << step;
            EXPECT_LT(p.y, 256.0f - c->dims.y + 0.5f) << what << " step " << step;
        }
    }

    void Play(std::uint64_t seed, int steps) {
        random.Seed(seed);
        for (const QVVector at : {QVVector{0, 0, 0}, QVVector{-400, 0, 350}, QVVector{200, 0, 100},
                                  QVVector{-100, 0, -200}, QVVector{350, 8, 50}}) {
            CQVObject& c = Character({at.x, at.y + 36.1f, at.z});
            characters.push_back(&c);
            all.push_back(&c);
        }
        for (const QVVector at : {QVVector{100, 0, 100}, QVVector{20, 0, 240}, QVVector{-300, 0, 300},
                                  QVVector{330, 8, 30}}) {
            CQVObject& crate = Crate({at.x, at.y + 8.1f, at.z}, 8, static_cast<std::uint8_t>(1 + random.NextBelow(3)));
            if (random.NextBelow(2)) crate.flags |= kFlagTouchNotify;
            crates.push_back(&crate);
            all.push_back(&crate);
        }
        all.push_back(door);
        all.push_back(lift);
        const QVVector liftStart = kSampleLiftOrigin;
        for (int step = 0; step < steps; ++step) {
            switch (random.NextBelow(7)) {
            case 0:
            case 1: {
                CQVObject& c = *characters[random.NextBelow(static_cast<std::uint32_t>(characters.size()))];
                QVVector v = Level(Between(0, 500));
                if (c.standingOn && random.NextBelow(5) == 0) c.velocity.y = 300;
                Walk(c, v, 1 + static_cast<int>(random.NextBelow(4)));
                Check("walk", step);
                break;
            }
            case 2: {
                CQVObject& c = *characters[random.NextBelow(static_cast<std::uint32_t>(characters.size()))];
                Move(c, c.pos + Level(Between(0, 400)) + QVVector{0, Between(-60, 60), 0});
                Check("long move", step);
                break;
            }
            case 3: {
                CQVObject& crate = *crates[random.NextBelow(static_cast<std::uint32_t>(crates.size()))];
                Move(crate, crate.pos + Level(Between(0, 60)) + QVVector{0, Between(-10, 10), 0});
                Check("crate", step);
                break;
            }
            case 4: {
                const float to = std::fmin(std::fmax(lift->pos.y + Between(-20, 20), liftStart.y), liftStart.y + 150);
                Move(*lift, {lift->pos.x, to, lift->pos.z});
                Check("lift", step);
                break;
            }
            case 5: {
                const int turn = random.NextBelow(2) ? 5 : -5;
                if (std::abs(doorSteps + turn / 5) <= 18) {
                    doorSteps += turn / 5;
                    Turn(*door, static_cast<float>(turn));
                }
                Check("door", step);
                break;
            }
            default: {
                CQVObject& c = *characters[random.NextBelow(static_cast<std::uint32_t>(characters.size()))];
                MoveContext context = Context(c);
                QVVector dims{16, c.dims.y > 20 ? 18.0f : 36.0f, 16};
                DoSetObjectDims(context, dims, true, true);
                Check("dims", step);
                break;
            }
            }
            if (HasFatalFailure() || HasFailure()) return;
        }
    }

    CRandom random;
    int doorSteps = 0;  // the door's turn, kept across plays
    std::vector<CQVObject*> characters;
    std::vector<CQVObject*> crates;
    std::vector<CQVObject*> all;
};

TEST_F(MovementStress, SeededRandomPlayKeepsEveryoneInTheRoom) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Play(seed, 1500);
        if (HasFailure()) return;
        for (CQVObject* object : characters) om_DestroyObject(objects, object);
        for (CQVObject* object : crates) om_DestroyObject(objects, object);
        characters.clear();
        crates.clear();
        all.clear();
    }
}

// A touch-notify crate moves into a standing character it may not push
// (found by the play above): put back along the shortest axis, it goes down
// through the floor. The walk again must test the level against the box of
// that new target; out of the floor it is in the character again, so there
// is no clear place and the crate stays where it was.
TEST_F(MovementStress, CratePutBackBelowTheFloorStaysAtItsStart) {
    CQVObject& c = Make(OBJTYPE_MODEL, {90.0892181f, 36.101326f, 138.133636f}, kCharacterDims,
                        kCharacterFlags | kFlagGravity, kCharacterFlags2);
    c.movementByte = 2;
    const QVVector start{108.76844f, 8.1f, 94.2636414f};
    CQVObject& crate = Crate(start, 8, 2);
    crate.flags |= kFlagTouchNotify;
    ASSERT_FALSE(IntersectBoxWithWorldModel(*level, ObjectBox(crate), false));
    Move(crate, {91.2312775f, 11.1774025f, 134.162796f});
    EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, crate.pos));
    EXPECT_FALSE(IntersectBoxWithWorldModel(*level, ShrinkBox(ObjectBox(crate), 0.05f), false));
    EXPECT_FALSE(BoxesTouch(ObjectBox(c), ObjectBox(crate), 0.05f));
    EXPECT_EQ(crate.pos, start);
}

// A long climbing move (found by the play above): the step's slide meets
// the south wall's face and, a hair later, an edge that faces the move more
// squarely; the character must stop outside the wall, not at the edge's
// later time 1.3 inside it.
TEST_F(MovementStress, LongClimbingMoveStopsOutsideTheWall) {
    CQVObject& c = Make(OBJTYPE_MODEL, {-177.158524f, 18.1000004f, -324.851135f}, {16, 18, 16},
                        kCharacterFlags | kFlagGravity, kCharacterFlags2);
    c.movementByte = 2;
    Move(c, {-303.123657f, 76.3797684f, -652.334595f});
    EXPECT_GE(c.pos.z, -512.0f + 16.0f + 0.09f);
    EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, c.pos));
}

// A crouched character against the south wall with a crate resting on its
// head moves up and away: the crate holds it at once twice on one plane, and
// the escape out along that plane (a quarter of the 228-unit move) must be
// swept, not jumped, or it lands 7 units inside the wall.
TEST_F(MovementStress, StuckSlideEscapeIsSwept) {
    CQVObject& c = Make(OBJTYPE_MODEL, {-143.045853f, 18.1000004f, -495.922272f}, {16, 18, 16},
                        kCharacterFlags | kFlagGravity, kCharacterFlags2);
    c.movementByte = 2;
    Crate({-157.149f, 44.1f, -487.127f}, 8);
    Move(c, {-366.972992f, 57.6069641f, -518.489502f});
    EXPECT_GE(c.pos.z, -512.0f + 16.0f);
    EXPECT_TRUE(IsPointOutsideSolid(level->bsp->root, c.pos));
}

}  // namespace
