// Which lights a view draws and with what colour: the fade with distance,
// the detail settings and the light's own bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv_math_vector.h"

class CLightObject;

enum LightType : std::uint8_t {
    kLightPoint = 1,
    kLightPointFill = 2,
    kLightDirectional = 3,
    kLightSpotProjector = 4,
    kLightCubeProjector = 5,
    kLightBlack = 6,
};
inline constexpr std::uint32_t kLightShadowOnly = 0x1000;
// Lights smaller than this reach nothing.
inline constexpr float kMinLightRadius = 0.01f;
// Server-given angles and sizes stay where tan and 1/x are finite.
inline constexpr float kMinConeAngle = 0.001f;
inline constexpr float kMaxConeAngle = 1.5707963f - 0.001f;
inline constexpr float kMinLightDimension = 0.001f;
inline constexpr std::size_t kFillGroupSize = 3;

using LightColour = std::array<float, 3>;

// Alpha times the intensity scale, faded out between the two distances;
// 0 for a non-finite result.
float GetLightBrightness(const CLightObject& light, const QVVector& eye);
LightColour GetLightColor(const CLightObject& light, float brightness);
LightColour GetLightSpecularColor(const CLightObject& light, float brightness);
LightColour GetLightTranslucentColor(const CLightObject& light, float brightness);
// By "LODShadows" against the light's two shadow detail bytes.
bool LightCastsShadows(const CLightObject& light);
// "Light_ShadowVolume" on and LightCastsShadows.
bool LightHasShadows(const CLightObject& light);
bool IsLightVisible(const CLightObject& light, float brightness);
// A point light without shadows or specular colour, drawn with two others.
bool IsFillLight(const CLightObject& light);
float r_ClampConeAngle(float angle);
float r_ClampLightDimension(float value);

// The queue in groups of up to three: each starts with the first light not
// yet taken and adds the one nearest the group on average, the earlier on
// a tie. Indexes into the positions.
std::vector<std::vector<std::size_t>> r_GroupFillLights(const std::vector<QVVector>& positions);
