// The passes of one view: ambient (with the fog depth pass), the additive
// light passes, translucent, black light, and the one pass of other styles.
#include <vector>

#include "objects/kinds/light_object.h"
#include "render/device/d3d_device.h"
#include "render/scene/batches/object_submission.h"
#include "render/scene/lights/light_render.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/passes/additive_states.h"
#include "render/scene/passes/fog_depth.h"
#include "render/scene/passes/pass_params.h"
#include "render/scene/saved_render_state.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/startup/render_steps.h"

namespace {

inline constexpr std::uint32_t kPassAmbient = 0;
inline constexpr std::uint32_t kPassTranslucent = 1;
inline constexpr std::uint32_t kStyleAmbient = 0;
inline constexpr std::uint32_t kStyleTranslucent = 1;
inline constexpr std::uint32_t kStyleFogDepth = 14;

AmbientParamData AmbientOf(const ViewParams& view) {
    AmbientParamData data;
    for (int c = 0; c < 3; ++c) data.ambient[c] = view.desc.ambient[c];
    return data;
}

// A null object and one that is not a light both give null, so callers need a single test.
CLightObject* AsLight(CQVObject* object) { return object ? dynamic_cast<CLightObject*>(object) : nullptr; }

// Each group holds indexes into queue, worked out from positions, which is filled in the same
// order; if the two fell out of step, a group would draw the wrong lights. A group may have at
// most kFillGroupSize members, the size of the array below.
void DrawFillQueue(const ViewParams& view, const std::vector<CLightObject*>& queue, std::uint32_t lod) {
    std::vector<QVVector> positions;
    positions.reserve(queue.size());
    for (const CLightObject* light : queue) positions.push_back(light->pos);
    for (const std::vector<std::size_t>& group : r_GroupFillLights(positions)) {
        CLightObject* lights[kFillGroupSize] = {};
        for (std::size_t i = 0; i < group.size(); ++i) lights[i] = queue[group[i]];
        RenderPointFillLight(view, lights, group.size(), lod);
    }
}

}  // namespace

// The list is submitted once and can be drawn twice: by the fog depth pass, then with the ambient
// colour. Returns the flag from RenderFogDepth, or false without a device.
bool CSceneRenderer::RenderAmbientPass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                                       const std::vector<CQVObject*>& objects, std::uint32_t lod) {
    r_TraceStep("RenderAmbientPass");
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return false;
    SavedRenderState zEnable, zWrite;
    zWrite.Set(device, gfx::RS_ZWRITEENABLE, 1);
    zEnable.Set(device, gfx::RS_ZENABLE, 1);
    SubmitViewObjects(view, blocks, objects, true, false, passBatches_);
    // Draws from the batches just submitted, so it has to run between SubmitViewObjects and
    // Release.
    const bool fog = RenderFogDepth(view, passBatches_, lod);
    AmbientParamData ambient = AmbientOf(view);
    // The callback casts this pointer back to AmbientParamData, so the setter and the data type
    // must change together.
    passBatches_.RenderSorted(view, kPassAmbient, lod, &SetAmbientParams, &ambient);
    passBatches_.Release();
    return fog;
}

void CSceneRenderer::RenderTranslucentPass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                                           const std::vector<CQVObject*>& objects, std::uint32_t lod) {
    r_TraceStep("RenderTranslucentPass");
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    SavedRenderState blend, zEnable, zWrite;
    // Depth is tested but not written: a translucent surface stays hidden behind opaque ones, yet
    // does not block another translucent one drawn after it. Blending depends on the drawing
    // order, which is why the batches go back to front.
    zWrite.Set(device, gfx::RS_ZWRITEENABLE, 0);
    zEnable.Set(device, gfx::RS_ZENABLE, 1);
    blend.Set(device, gfx::RS_ALPHABLENDENABLE, 1);
    SubmitViewObjects(view, blocks, objects, false, true, passBatches_);
    AmbientParamData ambient = AmbientOf(view);
    passBatches_.RenderBackToFront(view, kPassTranslucent, lod, &SetTranslucentAmbientParams, &ambient);
    passBatches_.Release();
}

// Styles 0 and 1 go to the full passes, which set up their own states and light colours; the
// ambient pass's fog flag is dropped. Any other style draws the list once with no per-object
// callback, so no light colour is set from here.
void CSceneRenderer::RenderTechniquePass(const ViewParams& view, const std::vector<WorldBlockEntry*>& blocks,
                                         const std::vector<CQVObject*>& objects, std::uint32_t lod,
                                         std::uint32_t style) {
    r_TraceStep("RenderTechniquePass");
    if (style == kStyleAmbient) {
        RenderAmbientPass(view, blocks, objects, lod);
        return;
    }
    if (style == kStyleTranslucent) {
        RenderTranslucentPass(view, blocks, objects, lod);
        return;
    }
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    const bool depthPass = style == kStyleFogDepth;
    SavedRenderState zFunc, zWrite;
    if (depthPass) zWrite.Set(device, gfx::RS_ZWRITEENABLE, 1);
    // CMP_EQUAL draws only where the depth buffer already holds this surface's depth, so these
    // styles need the same geometry laid down by an earlier pass. The fog depth style lays down
    // depth itself, hence CMP_LESSEQUAL with writes on.
    zFunc.Set(device, gfx::RS_ZFUNC, depthPass ? gfx::CMP_LESSEQUAL : gfx::CMP_EQUAL);
    SubmitViewObjects(view, blocks, objects, true, false, passBatches_);
    passBatches_.RenderSorted(view, style, lod, nullptr, nullptr);
    passBatches_.Release();
}

// Point, directional and projector lights are drawn as the loop meets them; fill lights are only
// queued, because they are drawn in groups once all of them are known.
void CSceneRenderer::RenderLightPasses(const ViewParams& view, const std::vector<CQVObject*>& objects,
                                       std::uint32_t lod) {
    r_TraceStep("RenderLightPasses");
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    const AdditiveLightStates states(device);
    // A member rather than a local, so its storage is reused by later calls; clear() keeps the
    // capacity.
    std::vector<CLightObject*>& fill = fillLights_;
    fill.clear();
    for (CQVObject* object : objects) {
        CLightObject* const light = AsLight(object);
        if (!light) continue;
        const float brightness = GetLightBrightness(*light, view.position);
        if (!IsLightVisible(*light, brightness)) continue;
        switch (light->lightType) {
            case kLightPoint:
                // A point light can also qualify as a fill light; it then joins the queue and is
                // drawn without the shadow and specular arguments.
                if (IsFillLight(*light)) {
                    fill.push_back(light);
                } else {
                    RenderPointLight(view, *light, LightHasShadows(*light), GetLightSpecularColor(*light, brightness),
                                     lod, brightness);
                }
                break;
            case kLightPointFill:
                fill.push_back(light);
                break;
            case kLightDirectional:
                RenderDirectionalLight(view, *light, lod, brightness);
                break;
            case kLightSpotProjector:
                RenderSpotProjectorLight(view, *light, lod, brightness);
                break;
            case kLightCubeProjector:
                RenderCubeProjectorLight(view, *light, lod, brightness);
                break;
            // Black lights land here and are left to RenderBlackLightPass.
            default:
                break;
        }
    }
    DrawFillQueue(view, fill, lod);
    fill.clear();
}

// Uses the same brightness and visibility test as RenderLightPasses, but queues nothing: a visible
// black light is drawn at once.
void CSceneRenderer::RenderBlackLightPass(const ViewParams& view, const std::vector<CQVObject*>& objects,
                                          std::uint32_t lod) {
    r_TraceStep("RenderBlackLightPass");
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    const AdditiveLightStates states(device);
    for (CQVObject* object : objects) {
        CLightObject* const light = AsLight(object);
        if (!light || light->lightType != kLightBlack) continue;
        const float brightness = GetLightBrightness(*light, view.position);
        if (IsLightVisible(*light, brightness)) RenderBlackLight(view, *light, lod, brightness);
    }
}
