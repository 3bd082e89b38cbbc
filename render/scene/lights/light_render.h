// One light's additive pass: what it reaches by its own walk, the light
// bytes of the translucent objects it reaches, and the lit draw with the
// light's per-object parameters. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qv_math_vector.h"
#include "render/scene/lights/light_rules.h"

class CLightObject;
class CQVObject;
class ViewParams;
struct WorldSector;

inline constexpr std::uint32_t kPassPoint = 2;
inline constexpr std::uint32_t kPassPointFill = 3;
inline constexpr std::uint32_t kPassSpotProjector = 4;
inline constexpr std::uint32_t kPassCubeProjector = 5;
inline constexpr std::uint32_t kPassDirectional = 6;
inline constexpr std::uint32_t kPassBlackLight = 7;

// Each returns false when the light reaches nothing the view saw.
bool RenderPointLight(const ViewParams& view, CLightObject& light, bool castsShadows, const LightColour& specular,
                      std::uint32_t lod, float brightness);
bool RenderPointFillLight(const ViewParams& view, CLightObject* const* lights, std::size_t count, std::uint32_t lod);
bool RenderSpotProjectorLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness);
bool RenderCubeProjectorLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness);
bool RenderDirectionalLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness);
bool RenderBlackLight(const ViewParams& view, CLightObject& light, std::uint32_t lod, float brightness);

// Links the light to exactly the sectors reached when its links differ from
// them; a link that cannot be made is reported.
void RelinkLightSectors(CLightObject& light, std::span<WorldSector* const> reached);
// The translucent objects' light bytes, by the fall-off from the light.
void AccumulatePointLight(const std::vector<CQVObject*>& objects, const QVVector& position, float radius,
                          const LightColour& translucent);
// No fall-off.
void AccumulateDirectionalLight(const std::vector<CQVObject*>& objects, const LightColour& translucent);
