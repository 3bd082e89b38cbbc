// The engine's reverb filter (the EAX listener reverb's parameters) onto the
// mixer's EAX reverb effect:
//
//   Environment        the standard preset of that number (0 generic .. 25
//                      psychotic, others generic); the rest is set over it
//   Size               metres; scales the preset's decay time and both
//                      delays by Size / 7.5 (the presets' own size)
//   Room, RoomHF       millibels to gains, 10^(mB / 2000): gain, gain HF
//   Reflections        millibels to the reflections gain
//   Reverb             millibels to the late reverb gain
//   DecayTime, DecayHFRatio, ReflectionsDelay, ReverbDelay, Diffusion,
//   RoomRolloffFactor  as they are
//   AirAbsorptionHF    millibels per metre to the air absorption gain HF
//   Direct             millibels to the gain of the dry path of the voices
//                      the filter applies to (the effect has no such part)
//
// Only the parameters whose change bit is set are taken; the others keep the
// preset's value. Values are then held to the effect's ranges.
#pragma once

#include "platform/sound/sound_reverb.h"
#include "qv_sound_sys.h"

namespace snddrv {

snd::ReverbProperties ReverbOfFilter(const QVSoundReverbParams& params);
// The gain of the dry path the filter's "Direct" asks for, 1 without it.
float DirectGainOfFilter(const QVSoundReverbParams& params);
// Millibels to a gain factor, either sign.
float SignedMillibelGain(float millibels);

}  // namespace snddrv
