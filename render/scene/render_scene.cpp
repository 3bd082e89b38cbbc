/*
 * Takes one scene description through to the device and then reports texture memory. RenderScene
 * goes ahead only with an existing device that is inside a scene. BeginView then resets
 * statistics, device states and viewport and fills the ViewParams that the transforms and the
 * scene renderer read, so it has to run before both.
 */
#include "render/scene/render_scene.h"

#include <algorithm>

#include "render/console/render_console_var.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/scene/render_stats.h"
#include "render/scene/saved_render_state.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/scene/view_transforms.h"

namespace {

constexpr std::uint32_t kFillSolid = 3;

// Negative sides become 0, since a plain cast would turn -1 into 4294967295.
std::uint32_t ViewportSide(std::int32_t value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0; }

}  // namespace

bool BeginView(ViewParams& view, const SceneDesc& desc) {
    r_UpdateConsoleVars();
    r_ResetRenderStats(*GetRenderStatsHolder().GetTarget());
    CD3DDevice& device = r_GetDevice();
    device.SetDefaultStates();
    // A reversed rectangle would wrap the viewport's unsigned size.
    const std::uint32_t left = ViewportSide(desc.viewport[0]), top = ViewportSide(desc.viewport[1]);
    device.SetViewport(left, std::max(left, ViewportSide(desc.viewport[2])), top,
                       std::max(top, ViewportSide(desc.viewport[3])), 0.0f, 1.0f);
    view.FromSceneDesc(desc);
    return true;
}

bool RenderScene(const SceneDesc* desc) {
    CD3DDevice& device = r_GetDevice();
    if (!desc || !device.Exists() || !device.IsInScene()) return false;
    RenderStatsHolder& stats = GetRenderStatsHolder();
    r_ResetRenderStats(stats.GetBuiltIn());

    ViewParams view;
    BeginView(view, *desc);
    SavedRenderState fillMode;
    fillMode.Set(device.GetDevice(), gfx::RS_FILLMODE, kFillSolid);
    SetViewTransforms(view);
    // Clamped while still signed: -1 gives 0 and 7 gives 2, where casting first would make -1
    // huge.
    const auto lod = static_cast<std::uint32_t>(std::clamp(g_CV_LODMaterials.value, 0, 2));
    GetSceneRenderer().RenderView(view, lod);
    fillMode.Restore();

    std::uint32_t available = 0, second = 0, third = 0;
    device.GetTextureMemStats(&available, &second, &third);
    // Filled in after the view has run, because BeginView zeroes the words of this block.
    RenderStats& block = *stats.GetTarget();
    block.words[kStatTextureMemAvailable] = available;
    block.words[kStatTextureMemSecond] = second;
    block.words[kStatTextureMemThird] = third;
    return true;
}
