// The game's random numbers: the same seed plays the same, another seed
// another way, and every number stays in its range.
#include <gtest/gtest.h>

#include <vector>

#include "game/server/game_random.h"

namespace {

std::vector<float> Draws(std::uint32_t seed) {
    game::SeedGameRandom(seed);
    std::vector<float> draws;
    for (int i = 0; i < 200; ++i) draws.push_back(game::GameRandom(0.95f, 1.05f));
    return draws;
}

TEST(GameRandom, TheSeedDecidesTheNumbersWhichStayInTheirRange) {
    const std::vector<float> first = Draws(1767225600u);
    EXPECT_EQ(Draws(1767225600u), first);
    EXPECT_NE(Draws(1767225601u), first);
    for (const std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
        for (const float draw : Draws(seed)) {
            EXPECT_GE(draw, 0.95f);
            EXPECT_LT(draw, 1.05f);
        }
    }
}

}  // namespace
