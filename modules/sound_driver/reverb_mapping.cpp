/*
 * Builds the mixer's reverb properties in layers: a preset, then the scaling by size, then each
 * parameter whose change bit is set. The order matters, because an explicit decay time or delay
 * has to replace the scaled one. The direct level has its own function, since it becomes a gain on
 * the voice.
 */
#include "modules/sound_driver/reverb_mapping.h"

#include <cmath>

namespace snddrv {
namespace {

// The size the standard presets were made for.
constexpr float kPresetSize = 7.5f;

bool Has(const QVSoundReverbParams& params, std::uint32_t bit) { return (params.changeMask & bit) != 0; }

}  // namespace

float SignedMillibelGain(float millibels) {
    // Positive infinity gives 1; negative infinity and NaN give 0, as NaN fails the comparison.
    if (!std::isfinite(millibels)) return millibels > 0.0f ? 1.0f : 0.0f;
    // So 0 gives 1, -2000 gives 0.1 and +2000 gives 10.
    return std::pow(10.0f, millibels / 2000.0f);
}

snd::ReverbProperties ReverbOfFilter(const QVSoundReverbParams& p) {
    snd::ReverbProperties r = snd::ReverbPreset(Has(p, 0x1) ? p.environment : 0);
    // A size of 15 doubles the three times; zero, negative or NaN sizes leave the preset alone.
    if (Has(p, 0x800) && p.size > 0.0f) {
        const float scale = p.size / kPresetSize;
        r.decayTime *= scale;
        r.reflectionsDelay *= scale;
        r.lateReverbDelay *= scale;
    }
    if (Has(p, 0x2)) r.gain = SignedMillibelGain(static_cast<float>(p.room));
    if (Has(p, 0x4)) r.gainHF = SignedMillibelGain(static_cast<float>(p.roomHF));
    if (Has(p, 0x8)) r.roomRolloffFactor = p.roomRolloffFactor;
    if (Has(p, 0x10)) r.decayTime = p.decayTime;
    if (Has(p, 0x20)) r.decayHFRatio = p.decayHFRatio;
    if (Has(p, 0x40)) r.reflectionsGain = SignedMillibelGain(static_cast<float>(p.reflections));
    if (Has(p, 0x80)) r.reflectionsDelay = p.reflectionsDelay;
    if (Has(p, 0x100)) r.lateReverbGain = SignedMillibelGain(static_cast<float>(p.reverb));
    if (Has(p, 0x200)) r.lateReverbDelay = p.reverbDelay;
    if (Has(p, 0x400)) r.diffusion = p.diffusion;
    if (Has(p, 0x1000)) r.airAbsorptionGainHF = SignedMillibelGain(p.airAbsorptionHF);
    return r;
}

float DirectGainOfFilter(const QVSoundReverbParams& p) {
    return Has(p, 0x2000) ? SignedMillibelGain(static_cast<float>(p.direct)) : 1.0f;
}

}  // namespace snddrv
