// Where shadow casters can throw a shadow into the view from: the frustum
// planes the light is in front of, closed off toward the light by planes
// through it and the frustum's silhouette edges.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "render/scene/shadows/shadow_caster_test.h"
#include "render/scene/vis_tests.h"
#include "render/scene/view_params.h"

// Six kept planes at most, and one per frustum edge.
inline constexpr std::uint32_t kMaxShadowCasterPlanes = 18;

// The planes, inside where dot(normal, p) - dist >= 0, kept planes first in
// the view's order, then the edge planes by edge; returns their count.
std::uint32_t BuildShadowCasterPlanes(const ViewParams& view, const QVVector& light,
                                      ClipPlane planes[kMaxShadowCasterPlanes]);

enum class ShadowList : std::uint8_t {
    kFast,    // depth-pass volumes
    kRobust,  // depth-fail volumes
};

// By "Light_ShadowVolumeZPass": 1 the exact check, 2 the quick check, 3 the
// fast list for all, anything else the robust list for all.
ShadowList ChooseShadowList(std::int32_t zPassMode, ShadowCasterTest& test, const float bounds[6], bool sphere);
