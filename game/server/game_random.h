// The game's own random numbers, seeded with what the engine seeded its
// runtime's generator with when the world loaded, so that a world played
// again with the same seed plays the same.
#pragma once

#include <cstdint>

namespace game {

void SeedGameRandom(std::uint32_t seed);
// Evenly in [low, high).
float GameRandom(float low, float high);

}  // namespace game
