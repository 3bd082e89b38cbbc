/*
 * Answers the sound manager from constants. The filter name written by AnswerFilterName is the one
 * the count and parameter queries compare against, so they refuse any other filter, and they write
 * their outputs only after every check has passed.
 */
#include "game/client/sound_answers.h"

#include <cstring>
#include <iterator>

namespace game {

namespace {

struct FilterParam {
    const char* name;
    float value;
};

// A small stone room: some early reflections and a tail of a second and a half.
constexpr FilterParam kRoomParams[] = {
    {"Environment", 8.0f}, {"Room", -1000.0f},   {"DecayTime", 1.49f},
    {"Reflections", -400.0f}, {"Reverb", -200.0f}, {"Diffusion", 1.0f},
};

// The engine hands over names of at most 79 characters and a terminator.
constexpr std::size_t kFilterNameChars = 80;

bool IsRoomFilter(const char* name) {
    // The bound stops the comparison at 80 characters even if the name has no terminator.
    return name && std::strncmp(name, kRoomFilterName, kFilterNameChars) == 0;
}

}  // namespace

void AnswerOcclusionHit(const QVSoundOcclusionHit*, float* occlusion, float* obstruction) {
    if (occlusion) *occlusion = kWallOcclusion;
    if (obstruction) *obstruction = kWallObstruction;
}

bool AnswerFilterName(const QVVector&, char* name) {
    if (!name) return false;
    // strncpy fills the rest with zeros, so the whole 80-byte buffer is written, not just the
    // name's length.
    std::strncpy(name, kRoomFilterName, kFilterNameChars - 1);
    name[kFilterNameChars - 1] = '\0';
    return true;
}

bool AnswerFilterParamCount(const char* filterName, std::uint32_t* count) {
    if (!count || !IsRoomFilter(filterName)) return false;
    *count = static_cast<std::uint32_t>(std::size(kRoomParams));
    return true;
}

bool AnswerFilterParam(const char* filterName, std::uint32_t index, char* paramName, std::uint32_t size,
                       float* value) {
    if (!paramName || !value || !IsRoomFilter(filterName) || index >= std::size(kRoomParams)) return false;
    const FilterParam& param = kRoomParams[index];
    // An equal length is refused too, since the terminator needs a byte: "Room" takes a size of at
    // least 5.
    if (std::strlen(param.name) >= size) return false;
    std::memcpy(paramName, param.name, std::strlen(param.name) + 1);
    *value = param.value;
    return true;
}

}  // namespace game
