/*
 * Holds the current gamma, contrast and brightness and turns them into a 256-entry ramp for the
 * device. A setter measures its argument against the stored value, so small steps are dropped
 * until they add up to a real change, and a NaN is ignored because it fails the comparison.
 */
#include "render/scene/gamma.h"

#include <cmath>

#include "render/device/d3d_device.h"
#include "render/startup/render_steps.h"

namespace {

struct GammaState {
    float gamma = 1.0f;
    float contrast = 1.0f;
    float brightness = 0.0f;
};

GammaState& State() {
    static GammaState state;
    return state;
}

float OrDefault(float value, float fallback) { return std::isnan(value) ? fallback : value; }

}  // namespace

gfx::GammaRamp MakeGammaRamp(float gamma, float contrast, float brightness) {
    gamma = OrDefault(gamma, 1.0f);
    if (gamma < kMinGamma) gamma = kMinGamma;
    contrast = OrDefault(contrast, 1.0f);
    brightness = OrDefault(brightness, 0.0f);
    const float exponent = 1.0f / gamma;
    gfx::GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        float v = (static_cast<float>(i) / 255.0f) * contrast + brightness;
        // An infinite contrast times 0 is NaN: it counts as dark.
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        // The clamps above keep v in 0 to 1, so the product fits 16 bits. With gamma 1, contrast
        // 0.5 and brightness 0.25, entry 255 has v = 0.75 and becomes 49151, the fraction being
        // cut off.
        const auto entry = static_cast<std::uint16_t>(std::pow(v, exponent) * 65535.0f);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
    }
    return ramp;
}

void BuildGammaRamp() {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // The setters have stored their value by now, so a later build with a device still picks it
    // up.
    if (!device) return;
    const GammaState& state = State();
    const gfx::GammaRamp ramp = MakeGammaRamp(state.gamma, state.contrast, state.brightness);
    device->SetGammaRamp(0, kGammaRampCalibrate, &ramp);
}

void SetGamma(double gamma) {
    if (std::fabs(static_cast<double>(State().gamma) - gamma) > 0.001) {
        State().gamma = static_cast<float>(gamma);
        BuildGammaRamp();
    }
}

void SetBrightness(double brightness) {
    if (std::fabs(static_cast<double>(State().brightness) - brightness) >= 0.001) {
        State().brightness = static_cast<float>(brightness);
        BuildGammaRamp();
    }
}

void SetContrast(double contrast) {
    if (std::fabs(static_cast<double>(State().contrast) - contrast) >= 0.001) {
        State().contrast = static_cast<float>(contrast);
        BuildGammaRamp();
    }
}

float GetGamma() { return State().gamma; }
float GetBrightness() { return State().brightness; }
float GetContrast() { return State().contrast; }

void RefreshGammaRamp() {
    // The setters skip an unchanged value, so this sends a ramp with a shifted gamma and then the
    // real one, leaving the state as it was.
    const float kept = State().gamma;
    State().gamma = kept + 0.1f;
    BuildGammaRamp();
    State().gamma = kept;
    BuildGammaRamp();
}
