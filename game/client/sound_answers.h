// The sample game's fixed answers to the sound manager's questions: how much
// a wall between the listener and a sound dampens it, and the one room
// reverb every place of the sample world sounds in. Fixed, so that what the
// engine does with them can be measured.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"

struct QVSoundOcclusionHit;

namespace game {

// Millibels taken off a sound behind a wall, and how much it is obstructed.
inline constexpr float kWallOcclusion = -1200.0f;
inline constexpr float kWallObstruction = 0.5f;
inline constexpr const char* kRoomFilterName = "Sample Room";

// Every hit dampens alike; null outputs are left alone.
void AnswerOcclusionHit(const QVSoundOcclusionHit* hit, float* occlusion, float* obstruction);
// Writes the room's filter name into the engine's 80-character buffer.
bool AnswerFilterName(const QVVector& position, char* name);
bool AnswerFilterParamCount(const char* filterName, std::uint32_t* count);
// Parameter `index` of the room's filter; false for another filter, an
// index beyond its parameters or a buffer too small for the name.
bool AnswerFilterParam(const char* filterName, std::uint32_t index, char* paramName, std::uint32_t size,
                       float* value);

}  // namespace game
