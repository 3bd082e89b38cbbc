#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "objects/instances/movement_encoding.h"

namespace {

TEST(MovementEncoding, PowersOfAStepAddUpWithoutWalkingEveryLoop) {
    struct Case {
        std::uint64_t n;
        float x;
    };
    const QVRigidTransform step({2, 0, 0}, {});
    for (const Case& c : {Case{0, 0.0f}, Case{1, 2.0f}, Case{5, 10.0f}, Case{1000000, 2000000.0f},
                          Case{std::uint64_t{1} << 40, 2.0f * 1099511627776.0f}}) {
        SCOPED_TRACE(c.n);
        const QVRigidTransform t = RigidPower(step, c.n);
        EXPECT_FLOAT_EQ(t.pos.x, c.x);
        EXPECT_FLOAT_EQ(t.rot.w, 1.0f);
    }
    // Four quarter turns about z, each moving 1 along its own x, close a square.
    const QVRigidTransform corner({1, 0, 0}, QVRotation(0, 0, 0.70710678f, 0.70710678f));
    const QVRigidTransform square = RigidPower(corner, 4);
    EXPECT_NEAR(square.pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(square.pos.y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(square.rot.w), 1.0f, 1e-5f);
}

TEST(MovementEncoding, TheDeltaFollowsTheRootAcrossLoops) {
    // A loop walks the root from x 0 to x 100.
    const QVRigidTransform first({0, 0, 0}, {});
    const QVRigidTransform last({100, 0, 0}, {});
    struct Case {
        float before;
        float after;
        std::uint64_t loops;
        float travelled;
    };
    for (const Case& c : {Case{10, 60, 0, 50}, Case{60, 10, 1, 50}, Case{60, 10, 3, 250}, Case{0, 100, 0, 100}}) {
        SCOPED_TRACE(c.loops);
        const QVRigidTransform d = MovementDelta(QVRigidTransform({c.before, 0, 0}, {}),
                                                 QVRigidTransform({c.after, 0, 0}, {}), first, last, c.loops);
        EXPECT_FLOAT_EQ(d.pos.x, c.travelled);
    }
}

TEST(MovementEncoding, ALoopThatTurnsCarriesTheRestOfTheMotionRoundWithIt) {
    // The loop ends a quarter turn about z from where it began: what is
    // walked after the wrap is walked in the turned frame.
    const QVRotation quarter(0, 0, 0.70710678f, 0.70710678f);
    const QVRigidTransform first({0, 0, 0}, {});
    const QVRigidTransform last({100, 0, 0}, quarter);
    const QVRigidTransform before({100, 0, 0}, {});
    const QVRigidTransform after({0, 10, 0}, {});
    const QVRigidTransform d = MovementDelta(before, after, first, last, 1);
    EXPECT_NEAR(d.pos.x, -10.0f, 1e-4f);
    EXPECT_NEAR(d.pos.y, 0.0f, 1e-4f);
    EXPECT_NEAR(d.rot.z, quarter.z, 1e-6f);
    EXPECT_NEAR(d.rot.w, quarter.w, 1e-6f);
    // Three whole loops from the first key, each walking its 100 in the
    // frame the one before left: (100, 0) + (0, 100) + (-100, 0).
    const QVRigidTransform three = MovementDelta(first, first, first, last, 3);
    EXPECT_NEAR(three.pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(three.pos.y, 100.0f, 1e-3f);
}

}  // namespace
