// The gamma ramp: gamma, contrast and brightness kept apart from their
// console variables, sent to the device only when a value really changes.
#pragma once

#include "platform/gfx/gfx_records.h"

inline constexpr float kMinGamma = 0.01f;
inline constexpr std::uint32_t kGammaRampCalibrate = 1;

// The differences are taken in double precision, so 1.001 from 1.0 is not
// above 0.001 while 0.001 from 0 is at least 0.001.
// Rebuilds when the difference is above 0.001.
void SetGamma(double gamma);
// Rebuild when the difference is at least 0.001.
void SetBrightness(double brightness);
void SetContrast(double contrast);
float GetGamma();
float GetBrightness();
float GetContrast();

// The ramp of the values: NaN in any of them is that value's default, and a
// gamma below 0.01 is 0.01, so every entry is a number.
gfx::GammaRamp MakeGammaRamp(float gamma, float contrast, float brightness);
// The ramp of the current values to swap chain 0; nothing without a device.
void BuildGammaRamp();
