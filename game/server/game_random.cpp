/*
 * Keeps one generator for the whole module; until SeedGameRandom is called it runs from the
 * library's fixed default seed.
 */
#include "game/server/game_random.h"

#include <random>

namespace game {

namespace {
std::minstd_rand g_random;
}  // namespace

void SeedGameRandom(std::uint32_t seed) {
    // minstd_rand never leaves a seed of 0.
    g_random.seed(seed);
}

float GameRandom(float low, float high) {
    // Dividing by one more than the generator's span keeps unit below 1.
    const double unit = static_cast<double>(g_random() - std::minstd_rand::min()) /
                        (static_cast<double>(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0);
    return static_cast<float>(low + (high - low) * unit);
}

}  // namespace game
