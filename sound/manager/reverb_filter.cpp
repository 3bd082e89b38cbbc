/*
 * Sets reverb parameters by name: a fixed table leads from the name to the field and its change
 * bit, and the value is stored with that bit added to the mask. Bits gather over successive calls,
 * as nothing here takes one out. The listener's filter is a single object made on first use.
 */
#include "sound/manager/reverb_filter.h"

#include <cmath>
#include <cstring>

namespace {

// A row must set one of the two member pointers: SetParam tries integer first and otherwise writes
// through real without a test.
struct ParamRow {
    const char* name;
    std::uint32_t bit;
    std::int32_t QVSoundReverbParams::*integer;
    float QVSoundReverbParams::*real;
};

constexpr ParamRow kParams[] = {
    {"Environment", 0x1, &QVSoundReverbParams::environment, nullptr},
    {"Room", 0x2, &QVSoundReverbParams::room, nullptr},
    {"RoomHF", 0x4, &QVSoundReverbParams::roomHF, nullptr},
    {"RoomRolloffFactor", 0x8, nullptr, &QVSoundReverbParams::roomRolloffFactor},
    {"DecayTime", 0x10, nullptr, &QVSoundReverbParams::decayTime},
    {"DecayHFRatio", 0x20, nullptr, &QVSoundReverbParams::decayHFRatio},
    {"Reflections", 0x40, &QVSoundReverbParams::reflections, nullptr},
    {"ReflectionsDelay", 0x80, nullptr, &QVSoundReverbParams::reflectionsDelay},
    {"Reverb", 0x100, &QVSoundReverbParams::reverb, nullptr},
    {"ReverbDelay", 0x200, nullptr, &QVSoundReverbParams::reverbDelay},
    {"Diffusion", 0x400, nullptr, &QVSoundReverbParams::diffusion},
    {"Size", 0x800, nullptr, &QVSoundReverbParams::size},
    {"AirAbsorptionHF", 0x1000, nullptr, &QVSoundReverbParams::airAbsorptionHF},
    {"Direct", 0x2000, &QVSoundReverbParams::direct, nullptr},
};

// Truncated toward zero; out of range or NaN clamps (NaN to 0).
std::int32_t ToInteger(float value) {
    if (!(value == value)) return 0;
    // As a float this limit is 2147483648, the first value too large for the cast, so equality has
    // to clamp too.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void CReverbFilter::SetParam(const char* name, float value) {
    if (!name) return;
    for (const ParamRow& row : kParams) {
        if (std::strcmp(row.name, name) != 0) continue;
        if (row.integer) {
            params_.*row.integer = ToInteger(value);
        } else {
            params_.*row.real = value;
        }
        params_.changeMask |= row.bit;
        return;
    }
}

CReverbFilter& snd_GetReverbFilter() {
    static CReverbFilter filter;
    return filter;
}
