/*
 * Puts reverb settings into an EFX effect object and loads that object into auxiliary slots.
 * ReverbPreset turns an environment number into plain values, ReverbEffect::Set holds them to the
 * library's ranges and writes them, and LoadEffectSlot hands the result to a slot. A slot takes a
 * copy of the effect as it is at that moment, so after a later Set the effect must be loaded again
 * to be heard. The al calls need a current context, so the output device has to be open first.
 */
#include "platform/sound/sound_reverb.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

namespace snd {
namespace {

// The library's list in the order of the standard environment numbers.
const EFXEAXREVERBPROPERTIES kPresets[kReverbEnvironments] = {
    EFX_REVERB_PRESET_GENERIC,       EFX_REVERB_PRESET_PADDEDCELL,     EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,      EFX_REVERB_PRESET_LIVINGROOM,     EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,    EFX_REVERB_PRESET_CONCERTHALL,    EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,         EFX_REVERB_PRESET_HANGAR,         EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,       EFX_REVERB_PRESET_STONECORRIDOR,  EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,        EFX_REVERB_PRESET_CITY,           EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,        EFX_REVERB_PRESET_PLAIN,          EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,     EFX_REVERB_PRESET_UNDERWATER,     EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,         EFX_REVERB_PRESET_PSYCHOTIC,
};

// Not a number counts as the low end.
float Hold(float value, float low, float high) { return value >= low ? std::min(value, high) : low; }

// The engine's z runs forward, the library's towards the listener.
void SetPan(ALuint effect, ALenum property, const float (&pan)[3]) {
    // The parts are held to their range before z is turned round: {0, 0, 1}, straight ahead for
    // the engine, goes out as {0, 0, -1}.
    float v[3] = {Hold(pan[0], -1.0f, 1.0f), Hold(pan[1], -1.0f, 1.0f), -Hold(pan[2], -1.0f, 1.0f)};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A pan may be at most 1 long. A longer one keeps its direction: {1, 1, 0} is about 1.414 long
    // and becomes about {0.707, 0.707, 0}. Shorter ones pass unchanged, and a zero vector is never
    // divided.
    if (length > 1.0f) {
        for (float& c : v) c /= length;
    }
    alEffectfv(effect, property, v);
}

}  // namespace

ReverbProperties ReverbPreset(std::int32_t environment) {
    // Numbers outside the table, such as -1, fall back to entry 0, the generic environment.
    const EFXEAXREVERBPROPERTIES& p = kPresets[environment >= 0 && environment < kReverbEnvironments ? environment : 0];
    ReverbProperties r;
    r.density = p.flDensity;
    r.diffusion = p.flDiffusion;
    r.gain = p.flGain;
    r.gainHF = p.flGainHF;
    r.gainLF = p.flGainLF;
    r.decayTime = p.flDecayTime;
    r.decayHFRatio = p.flDecayHFRatio;
    r.decayLFRatio = p.flDecayLFRatio;
    r.reflectionsGain = p.flReflectionsGain;
    r.reflectionsDelay = p.flReflectionsDelay;
    r.lateReverbGain = p.flLateReverbGain;
    r.lateReverbDelay = p.flLateReverbDelay;
    for (int i = 0; i < 3; ++i) {
        r.reflectionsPan[i] = p.flReflectionsPan[i];
        r.lateReverbPan[i] = p.flLateReverbPan[i];
    }
    r.echoTime = p.flEchoTime;
    r.echoDepth = p.flEchoDepth;
    r.modulationTime = p.flModulationTime;
    r.modulationDepth = p.flModulationDepth;
    r.airAbsorptionGainHF = p.flAirAbsorptionGainHF;
    r.hfReference = p.flHFReference;
    r.lfReference = p.flLFReference;
    r.roomRolloffFactor = p.flRoomRolloffFactor;
    r.decayHFLimit = p.iDecayHFLimit != 0;
    return r;
}

std::unique_ptr<ReverbEffect> ReverbEffect::Make() {
    // Clears an error left by earlier calls, which would otherwise look like a failure here.
    alGetError();
    std::unique_ptr<ReverbEffect> effect(new ReverbEffect());
    alGenEffects(1, &effect->name_);
    if (alGetError() != AL_NO_ERROR) {
        // Keeps the destructor from deleting a name that was not made.
        effect->name_ = 0;
        return nullptr;
    }
    // A new effect has no type and so no reverb properties, which is why the type comes before
    // Set. Where the library has no such effect this fails, and the destructor deletes the name on
    // the way out.
    alEffecti(effect->name_, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    effect->Set(ReverbPreset(0));
    return effect;
}

ReverbEffect::~ReverbEffect() {
    if (name_) alDeleteEffects(1, &name_);
}

// Writes the whole set each time, so nothing of earlier settings remains. The library refuses a
// value outside its range and keeps the old one, hence Hold on the float values; one that is not a
// number becomes the minimum.
void ReverbEffect::Set(const ReverbProperties& r) {
    const ALuint e = name_;
    alEffectf(e, AL_EAXREVERB_DENSITY, Hold(r.density, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY));
    alEffectf(e, AL_EAXREVERB_DIFFUSION, Hold(r.diffusion, AL_EAXREVERB_MIN_DIFFUSION, AL_EAXREVERB_MAX_DIFFUSION));
    alEffectf(e, AL_EAXREVERB_GAIN, Hold(r.gain, AL_EAXREVERB_MIN_GAIN, AL_EAXREVERB_MAX_GAIN));
    alEffectf(e, AL_EAXREVERB_GAINHF, Hold(r.gainHF, AL_EAXREVERB_MIN_GAINHF, AL_EAXREVERB_MAX_GAINHF));
    alEffectf(e, AL_EAXREVERB_GAINLF, Hold(r.gainLF, AL_EAXREVERB_MIN_GAINLF, AL_EAXREVERB_MAX_GAINLF));
    // With limits of 0.1 and 20 seconds, 30 becomes 20 and 0 becomes 0.1.
    alEffectf(e, AL_EAXREVERB_DECAY_TIME,
              Hold(r.decayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME));
    alEffectf(e, AL_EAXREVERB_DECAY_HFRATIO,
              Hold(r.decayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO, AL_EAXREVERB_MAX_DECAY_HFRATIO));
    alEffectf(e, AL_EAXREVERB_DECAY_LFRATIO,
              Hold(r.decayLFRatio, AL_EAXREVERB_MIN_DECAY_LFRATIO, AL_EAXREVERB_MAX_DECAY_LFRATIO));
    // Reflections and late reverb may amplify: their upper limits are 3.16 and 10, not 1.
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_GAIN,
              Hold(r.reflectionsGain, AL_EAXREVERB_MIN_REFLECTIONS_GAIN, AL_EAXREVERB_MAX_REFLECTIONS_GAIN));
    alEffectf(e, AL_EAXREVERB_REFLECTIONS_DELAY,
              Hold(r.reflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY, AL_EAXREVERB_MAX_REFLECTIONS_DELAY));
    SetPan(e, AL_EAXREVERB_REFLECTIONS_PAN, r.reflectionsPan);
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_GAIN,
              Hold(r.lateReverbGain, AL_EAXREVERB_MIN_LATE_REVERB_GAIN, AL_EAXREVERB_MAX_LATE_REVERB_GAIN));
    alEffectf(e, AL_EAXREVERB_LATE_REVERB_DELAY,
              Hold(r.lateReverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY, AL_EAXREVERB_MAX_LATE_REVERB_DELAY));
    SetPan(e, AL_EAXREVERB_LATE_REVERB_PAN, r.lateReverbPan);
    alEffectf(e, AL_EAXREVERB_ECHO_TIME, Hold(r.echoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME));
    alEffectf(e, AL_EAXREVERB_ECHO_DEPTH, Hold(r.echoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH));
    alEffectf(e, AL_EAXREVERB_MODULATION_TIME,
              Hold(r.modulationTime, AL_EAXREVERB_MIN_MODULATION_TIME, AL_EAXREVERB_MAX_MODULATION_TIME));
    alEffectf(e, AL_EAXREVERB_MODULATION_DEPTH,
              Hold(r.modulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH, AL_EAXREVERB_MAX_MODULATION_DEPTH));
    alEffectf(e, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
              Hold(r.airAbsorptionGainHF, AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
                   AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF));
    // Frequencies in Hz with ranges that meet at 1000: the high one runs from 1000 to 20000, the
    // low one from 20 to 1000.
    alEffectf(e, AL_EAXREVERB_HFREFERENCE,
              Hold(r.hfReference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE));
    alEffectf(e, AL_EAXREVERB_LFREFERENCE,
              Hold(r.lfReference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE));
    alEffectf(e, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR,
              Hold(r.roomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR, AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR));
    alEffecti(e, AL_EAXREVERB_DECAY_HFLIMIT, r.decayHFLimit ? AL_TRUE : AL_FALSE);
}

// Slot 0 is what AuxSlot gives without EFX, so callers need not test for it. A null effect empties
// the slot. Once loaded, the effect may be changed or deleted without altering what the slot
// plays.
void LoadEffectSlot(std::uint32_t slot, const ReverbEffect* effect) {
    if (!slot) return;
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, effect ? static_cast<ALint>(effect->Name()) : AL_EFFECT_NULL);
}

// Not a number becomes 0 and mutes the slot; 1.5 becomes 1.
void SetEffectSlotGain(std::uint32_t slot, float gain) {
    if (slot) alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, Hold(gain, 0.0f, 1.0f));
}

}  // namespace snd
