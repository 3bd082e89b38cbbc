// The registered names of the world's two blocker sets; the world file's
// loader fills both, the movement code and the client's particle code read
// them.
#pragma once

#include <cstdint>

inline constexpr const char* kWorldBlockerDataName = "IWorldBlockerData.Default";
inline constexpr const char* kWorldParticleBlockerDataName = "IWorldParticleBlockerData.Default";
inline constexpr std::uint32_t kWorldBlockerDataVersion = 0;
