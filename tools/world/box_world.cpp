/*
 * Builds a test world: a floor slab with its top at y = 0, a grid of boxes standing on it, one
 * blocker of each kind and two strings. The models share the world's list of normals.
 */
#include "tools/world/box_world.h"

#include "tools/world/box_bsp.h"

namespace {

constexpr float kBoxSpacing = 40.0f;
constexpr float kBoxHalfSize = 16.0f;

}  // namespace

WorldDesc MakeBoxWorld(std::uint32_t boxes, std::uint32_t treeDepth) {
    WorldDesc world;
    world.treeDepth = treeDepth;
    world.offset = {1, 2, 3};
    WorldModelDesc main;
    main.name = "PhysicsBsp";
    main.bsp = MakeBoxBsp({-512, -16, -512}, {512, 0, 512}, world.normals, 1);
    world.models.push_back(main);
    for (std::uint32_t i = 0; i < boxes; ++i) {
        const float x = -480.0f + kBoxSpacing * static_cast<float>(i % 24);
        // Rows of 24 along x, then 24 rows along z: box 25 is at -440, -440. Box 576 lands on box
        // 0 again.
        const float z = -480.0f + kBoxSpacing * static_cast<float>(i / 24 % 24);
        WorldModelDesc box;
        box.name = "Box" + std::to_string(i);
        box.bsp = MakeBoxBsp({x - kBoxHalfSize, 0, z - kBoxHalfSize}, {x + kBoxHalfSize, 2 * kBoxHalfSize, z + kBoxHalfSize},
                             world.normals);
        world.models.push_back(box);
    }
    world.blockers.push_back({{1, 0, 0}, 100, {{100, 0, -50}, {100, 0, 50}, {100, 100, 50}, {100, 100, -50}}});
    // The sign differs from the blocker above: z = 200 solves z - 200 = 0.
    world.particleBlockers.push_back({{0, 0, 1}, -200, {{-50, 0, 200}, {50, 0, 200}, {50, 100, 200}, {-50, 100, 200}}});
    world.strings = {{"Ambience", 7, 1}, {"Gravity", 800, 2}};
    return world;
}
