// The render pass types: each names the technique that draws it, looked up
// by name without regard to letter case.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kPassTypeCount = 16;
// What a name outside the table gives.
inline constexpr std::uint32_t kUnknownTechnique = 17;
// "High", "Medium", "Low".
inline constexpr std::uint32_t kDetailLevelCount = 3;

std::uint32_t r_GetTechniqueId(const char* name);
// Null outside 0 to 15.
const char* r_GetTechniqueName(std::uint32_t id);
