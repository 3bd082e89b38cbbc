// Reverb effects in the auxiliary effect slots of the current sound context:
// the library's EAX reverb with its full set of properties, the standard
// environment presets, and loading, clearing and muting a slot.
#pragma once

#include <cstdint>
#include <memory>

namespace snd {

// The EAX reverb's properties in the library's units: gains as factors,
// times in seconds, pans as vectors in the listener's axes (x right, y up,
// z forward; at most 1 long).
struct ReverbProperties {
    float density = 1.0f;
    float diffusion = 1.0f;
    float gain = 0.32f;
    float gainHF = 0.89f;
    float gainLF = 1.0f;
    float decayTime = 1.49f;
    float decayHFRatio = 0.83f;
    float decayLFRatio = 1.0f;
    float reflectionsGain = 0.05f;
    float reflectionsDelay = 0.007f;
    float reflectionsPan[3] = {};
    float lateReverbGain = 1.26f;
    float lateReverbDelay = 0.011f;
    float lateReverbPan[3] = {};
    float echoTime = 0.25f;
    float echoDepth = 0.0f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float airAbsorptionGainHF = 0.994f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    bool decayHFLimit = true;
};

// The 26 standard environments, 0 generic to 25 psychotic.
inline constexpr std::int32_t kReverbEnvironments = 26;
// The preset of the environment; the generic one outside 0..25.
ReverbProperties ReverbPreset(std::int32_t environment);

class ReverbEffect {
public:
    // Null when the context has no EAX reverb effect to give.
    static std::unique_ptr<ReverbEffect> Make();
    ~ReverbEffect();
    ReverbEffect(const ReverbEffect&) = delete;
    ReverbEffect& operator=(const ReverbEffect&) = delete;

    // Every property is held to the library's range first.
    void Set(const ReverbProperties& properties);
    std::uint32_t Name() const { return name_; }

private:
    ReverbEffect() = default;
    std::uint32_t name_ = 0;
};

// Puts the effect's current properties into the slot (null: no effect); a
// slot of 0 is none.
void LoadEffectSlot(std::uint32_t slot, const ReverbEffect* effect);
// What the slot adds to the output, 0 mutes it.
void SetEffectSlotGain(std::uint32_t slot, float gain);

}  // namespace snd
