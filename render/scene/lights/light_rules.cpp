/*
 * Turns a light's stored bytes and the console detail settings into the numbers and yes/no answers
 * a light pass needs. GetLightBrightness supplies the brightness that the colour functions scale
 * by and that IsLightVisible judges the light with. The shadow tests feed both IsLightVisible and
 * IsFillLight, so one console change can alter which lights are drawn and how they are sorted. No
 * result is cached here.
 */
#include "render/scene/lights/light_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "objects/kinds/light_object.h"
#include "render/console/render_console_vars.h"

namespace {

constexpr float kByte = 1.0f / 255.0f;

std::int32_t ClampDetail(std::int32_t value) { return std::clamp(value, 0, 2); }

float Distance(const QVVector& a, const QVVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Two bytes are multiplied, so the scale is 1/(255 * 255): 255 and 255 at brightness 1 give 1. A
// zero in either byte turns that channel off.
LightColour ScaledBytes(const std::uint8_t* bytes, const CLightObject& light, float brightness) {
    constexpr float kTwoBytes = 1.0f / 65025.0f;
    return {bytes[0] * light.colour[0] * brightness * kTwoBytes, bytes[1] * light.colour[1] * brightness * kTwoBytes,
            bytes[2] * light.colour[2] * brightness * kTwoBytes};
}

}  // namespace

// With alpha 255, scale 1 and fade distances 100 and 200, an eye 150 away gets 1 - 50/100 = 0.5.
float GetLightBrightness(const CLightObject& light, const QVVector& eye) {
    const float b = light.colour[3] * kByte * light.intensityScale;
    if (!std::isfinite(b)) return 0.0f;
    const float start = light.fadeDistances[0];
    const float end = light.fadeDistances[1];
    const float d = Distance(eye, light.pos);
    // Written as negated comparisons so that a NaN distance or limit leaves the light unfaded. An
    // end of zero or less turns fading off.
    if (!(d > start) || !(end > 0.0f)) return b;
    // Past this test start < d < end, so the divisor below is above zero even when the two
    // distances were given in reverse.
    if (d >= end) return 0.0f;
    const float faded = b * (1.0f - (d - start) / (end - start));
    return std::isfinite(faded) ? faded : 0.0f;
}

LightColour GetLightColor(const CLightObject& light, float brightness) {
    return {light.colour[0] * kByte * brightness, light.colour[1] * kByte * brightness,
            light.colour[2] * kByte * brightness};
}

LightColour GetLightSpecularColor(const CLightObject& light, float brightness) {
    return ScaledBytes(light.specularColour, light, brightness);
}

LightColour GetLightTranslucentColor(const CLightObject& light, float brightness) {
    return ScaledBytes(light.translucentColour, light, brightness);
}

bool LightCastsShadows(const CLightObject& light) {
    // Both sides are clamped to 0..2, so a console value of 5 counts as 2 and still compares
    // sensibly. The lower of the two detail bytes decides.
    const std::int32_t lod = ClampDetail(g_CV_LODShadows.value);
    return lod >= ClampDetail(light.detailSettings[2]) || lod >= ClampDetail(light.detailSettings[1]);
}

bool LightHasShadows(const CLightObject& light) { return g_CV_Light_ShadowVolume.value != 0 && LightCastsShadows(light); }

bool IsLightVisible(const CLightObject& light, float brightness) {
    if ((light.flags & 0x1u) == 0) return false;
    if (ClampDetail(g_CV_LODLights.value) < ClampDetail(light.detailSettings[0])) return false;
    const LightColour colour = GetLightColor(light, brightness);
    // At least one channel must reach a single step of an 8-bit colour. NaN channels fail the
    // comparison too.
    if (!std::any_of(colour.begin(), colour.end(), [](float c) { return c >= kByte; })) return false;
    if (!light.IsDirectional() && !(light.lightRadius >= kMinLightRadius && std::isfinite(light.lightRadius))) {
        return false;
    }
    if ((light.flags & kLightShadowOnly) != 0 && !LightHasShadows(light)) return false;
    return true;
}

// With shadow volumes switched off, a light whose detail bytes allow shadows can still count as a
// fill light.
bool IsFillLight(const CLightObject& light) {
    const std::uint8_t* const s = light.specularColour;
    return !LightHasShadows(light) && s[0] == 0 && s[1] == 0 && s[2] == 0;
}

float r_ClampConeAngle(float angle) {
    if (!std::isfinite(angle)) return kMaxConeAngle;
    return std::clamp(angle, kMinConeAngle, kMaxConeAngle);
}

// Non-finite values are caught first because std::max would hand a NaN straight back. There is no
// upper limit.
float r_ClampLightDimension(float value) {
    if (!std::isfinite(value)) return kMinLightDimension;
    return std::max(value, kMinLightDimension);
}

std::vector<std::vector<std::size_t>> r_GroupFillLights(const std::vector<QVVector>& positions) {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<bool> taken(positions.size(), false);
    for (std::size_t first = 0; first < positions.size(); ++first) {
        if (taken[first]) continue;
        std::vector<std::size_t> group{first};
        taken[first] = true;
        while (group.size() < kFillGroupSize) {
            // The size stands for "none found". The first free candidate is accepted whatever its
            // average, so a NaN distance cannot leave a light ungrouped.
            std::size_t best = positions.size();
            float bestDistance = std::numeric_limits<float>::infinity();
            // Indexes before first are already taken, so the search can start after it.
            for (std::size_t i = first + 1; i < positions.size(); ++i) {
                if (taken[i]) continue;
                float sum = 0.0f;
                for (const std::size_t member : group) sum += Distance(positions[i], positions[member]);
                const float average = sum / static_cast<float>(group.size());
                // Strictly less, so the earlier light keeps a tie.
                if (best == positions.size() || average < bestDistance) {
                    best = i;
                    bestDistance = average;
                }
            }
            if (best == positions.size()) break;
            taken[best] = true;
            group.push_back(best);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}
