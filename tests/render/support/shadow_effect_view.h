// What the GL tests of the shadow-volume effects share: the view they look
// through (the eye looking along +z with a quarter-turn field of view, near
// plane 1) and the depth of a wall seen through it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "qv_math_vector.h"
#include "render/effects/global_shader_params.h"
#include "render/scene/view_params.h"
#include "render/support/gl_test_util.h"

namespace shadow_test {

// Sets "mObjectToClip" for objects placed in world space.
inline void UseView(const QVVector& camera, std::uint32_t width, std::uint32_t height) {
    SceneDesc desc;
    desc.viewport[2] = static_cast<std::int32_t>(width);
    desc.viewport[3] = static_cast<std::int32_t>(height);
    desc.fov[0] = desc.fov[1] = 1.5707964f;
    desc.cameraPos = camera;
    ViewParams view;
    view.SetFrustum(1.0f, 1000.0f, desc.fov, false);
    const float rect[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    view.Build(desc, view.frustum, rect);
    ShaderMatrix4x4 toClip;
    for (int i = 0; i < 16; ++i) toClip[i] = view.worldToClip.m[i];
    sp::mObjectToClip = toClip;
}

// The depth of a wall at z `wall` seen from the camera at z `eye` through
// that view (its far plane at infinity).
inline float WallDepth(float wall, float eye) { return 1.0f - 1.0f / (wall - eye); }

}  // namespace shadow_test
