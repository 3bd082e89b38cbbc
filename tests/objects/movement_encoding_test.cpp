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

}  // namespace
