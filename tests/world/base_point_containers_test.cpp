// The containers that hold a point, as both interfaces answer it: only a
// point within a container's sphere costs a BSP test.
#include <gtest/gtest.h>

#include "objects/base/object_types.h"
#include "tests/world/support/move_world.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

TEST(BasePointContainers, OnlyPointsWithinTheSphereAreTestedAgainstTheBsp) {
    MoveWorld world;
    ASSERT_TRUE(world.loaded);
    // The box is centred at (0, -50, 0) with half size (100, 50, 100), so a sphere around it has
    // radius 150. The point at y = 50 is 100 from that centre, so it costs a BSP test and fails
    // it; y = 500 is 550 away and the sphere alone turns it down.
    CWorldModelObject& water =
        world.Model({BoxBrush({-100, -100, -100}, {100, 0, 100})}, kFlagSolid, OBJTYPE_CONTAINER);
    world.Model({BoxBrush({300, -100, -100}, {500, 0, 100})}, kFlagSolid, OBJTYPE_WORLDMODEL);
    struct Case {
        const char* name;
        QVVector point;
        std::uint32_t found;
        std::uint32_t bspTests;
    };
    for (const Case& c : {Case{"inside", {0, -50, 0}, 1, 1}, Case{"above, within the sphere", {0, 50, 0}, 0, 1},
                          Case{"outside the sphere", {0, 500, 0}, 0, 0},
                          Case{"in a world model, not a container", {400, -50, 0}, 0, 0}}) {
        SCOPED_TRACE(c.name);
        // The counter runs on between calls, so each query is measured against a reading taken
        // just before it.
        const std::uint32_t before = base_ContainerBspTests();
        EXPECT_EQ(base_ContainerHoldsPoint(water, c.point), c.found == 1);
        EXPECT_EQ(base_ContainerBspTests() - before, c.bspTests);
        CQVObject* found[2] = {};
        const std::uint32_t walked = base_ContainerBspTests();
        EXPECT_EQ(base_GetPointContainers(&world.Tree(), &c.point, found, 2), c.found);
        // An upper bound: the tree walk may spend fewer tests than the direct query, but not more.
        EXPECT_LE(base_ContainerBspTests() - walked, c.bspTests);
        if (c.found) {
            EXPECT_EQ(found[0], &water);
        }
    }
    const QVVector inside(0, -50, 0);
    CQVObject* none[1] = {};
    EXPECT_EQ(base_GetPointContainers(&world.Tree(), &inside, none, 0), 0u) << "no room";
    EXPECT_EQ(base_GetPointContainers(nullptr, &inside, none, 1), 0u) << "no world";
}

}  // namespace
