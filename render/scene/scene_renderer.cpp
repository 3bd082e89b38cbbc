/*
 * Runs one view from collection to clean-up. RenderView gathers the visible lists, sets the shared
 * shader constants, and draws the sky objects, the main passes and the sky overlay in that order.
 * RenderPasses brackets its passes with marks on the sectors, blocks and objects, and with user
 * clip plane 0 when the description has a plane. The lists are members whose storage is reused, so
 * they are emptied at the end of each view.
 */
#include "render/scene/scene_renderer.h"

#include <cmath>

#include "core/errors/error_report.h"
#include "objects/base/qv_object.h"
#include "render/device/d3d_device.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/global_shader_textures.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/scene/scene_math.h"
#include "render/scene/passes/scene_passes.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/scene/view_params.h"
#include "render/startup/render_steps.h"
#include "render/targets/render_target.h"
#include "render/targets/target_shader_params.h"
#include "render/world/render_sector_node.h"
#include "world/sectors/world_sectors.h"

namespace {

ShaderMatrix4x4 ToShaderMatrix(const QVMatrix& m) {
    ShaderMatrix4x4 out;
    for (int e = 0; e < 16; ++e) out[e] = m.m[e];
    return out;
}

}  // namespace

CRenderTarget* r_GetViewTarget(const ViewParams& view) {
    return view.desc.renderTarget ? view.desc.renderTarget : r_GetDevice().GetDefaultTarget();
}

// The leading :: picks the free function; without it the method would call itself.
void CSceneRenderer::EndShadowVolumes() { ::EndShadowVolumes(); }

CSceneRenderer& GetSceneRenderer() {
    static CSceneRenderer renderer;
    return renderer;
}

void CSceneRenderer::RenderView(const ViewParams& view, std::uint32_t lod) {
    CollectVisibleSets(view, visible_);
    SetFrameConstants(view);
    const bool skyDrawn = RenderSkyPreView(view, lod);
    RenderPasses(view, visible_, lod);
    // The overlay is tied to the first sky step: when that returns false, neither sky part is
    // drawn over the scene.
    if (skyDrawn) RenderSkyPostView(view, lod);
    r_ClearFrameTextureParams();
    CGlobalShaderTextures::Instance().UnbindParams();
    // The pointers are dropped once the view is done, so GetVisible is empty after RenderView
    // returns.
    visible_.Clear();
}

void CSceneRenderer::SetFrameConstants(const ViewParams& view) {
    CGlobalShaderTextures::Instance().BindParams();
    const CRenderTarget* const target = r_GetViewTarget(view);
    if (target) target->BindShaderParams();
    // Wrapped in double before narrowing, so a long-running clock keeps its fraction: 7260 leaves
    // 60 and gives 1.0. The value jumps back to 0 at each multiple of 7200.
    sp::fTime = static_cast<float>(std::fmod(view.desc.time, 7200.0) / 60.0);
    sp::fScene_FarZ = view.frustum.farZ;
    sp::fScene_NearZ = view.frustum.nearZ;
    sp::vScene_ScreenRes = ShaderFloat2{static_cast<float>(target ? target->GetWidth() : 0),
                                        static_cast<float>(target ? target->GetHeight() : 0)};
    sp::mDrawPrimToClip = ToShaderMatrix(view.worldToClip);
}

bool CSceneRenderer::SetUserClipPlane(std::uint32_t index, const ViewParams& view, const float plane[4]) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device || index > kMaxUserClipPlane) return false;
    // Planes transform by the inverse of the matrix that moves points, so a copy of worldToClip is
    // inverted and the view stays untouched.
    QVMatrix toWorld = view.worldToClip;
    // A world plane left untransformed would clip in the wrong space.
    if (!r_InvertMatrix4x4(toWorld)) {
        if (sys_ShouldReport(kReportDetail)) sys_DebugPrint("User clip plane %u skipped: the view cannot be inverted\n", index);
        return false;
    }
    // The caller's plane is dot(normal, p) = distance, while the device wants ax + by + cz + d,
    // hence the minus: normal (0, 1, 0) with distance 5 becomes (0, 1, 0, -5).
    const float worldPlane[4] = {plane[0], plane[1], plane[2], -plane[3]};
    float clipPlane[4];
    r_TransformPlane(clipPlane, worldPlane, toWorld);
    // Checked before the device is touched, so a NaN or infinite plane leaves both the plane and
    // its enable bit as they were.
    for (const float value : clipPlane) {
        if (!std::isfinite(value)) return false;
    }
    device->SetClipPlane(index, clipPlane);
    std::uint32_t enabled = 0;
    device->GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabled);
    // The other planes' bits are read back and kept; index 2 adds 4 to the mask.
    device->SetRenderState(gfx::RS_CLIPPLANEENABLE, enabled | (1u << index));
    return true;
}

void CSceneRenderer::RenderPasses(const ViewParams& view, VisibleSets& sets, std::uint32_t lod) {
    if (view.desc.clipPlane) SetUserClipPlane(0, view, view.desc.clipPlane);
    // Marks go on before the observer and the passes, and UnmarkVisibleSets must get the same
    // lists, or marks would stay behind for the next view.
    MarkVisibleSets(view, sets);
    if (observer_) observer_(sets, observerUser_);
    if (view.desc.renderStyle == kRenderStyleFullLighting) {
        r_FogVolumeHook(RenderAmbientPass(view, sets.blocks, sets.objects, lod));
        RenderLightPasses(view, sets.objects, lod);
        RenderTranslucentPass(view, sets.blocks, sets.objects, lod);
        RenderBlackLightPass(view, sets.objects, lod);
    } else {
        RenderTechniquePass(view, sets.blocks, sets.objects, lod, view.desc.renderStyle);
    }
    UnmarkVisibleSets(sets);
    if (gfx::IDevice* const device = r_GetDevice().GetDevice()) {
        std::uint32_t enabled = 0;
        device->GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabled);
        // Clears bit 0 alone, whether or not this view set it; planes enabled at other indices
        // stay on.
        device->SetRenderState(gfx::RS_CLIPPLANEENABLE, enabled & ~1u);
    }
}

void CSceneRenderer::MarkVisibleSets(const ViewParams& view, const VisibleSets& sets) {
    for (WorldSector* sector : sets.sectors) sector->visibleInView = 1;
    for (WorldBlockEntry* block : sets.blocks) block->flags |= kBlockSeenByView;
    for (CQVObject* object : sets.objects) {
        object->renderExtras.renderMarks |= kMarkVisible;
        // Objects flagged kFlagNoLight skip the translucency test and keep their light colour. The
        // others, when translucent, have it zeroed here, and UnmarkVisibleSets does not bring it
        // back.
        if ((object->flags & kFlagNoLight) == 0 && IsObjectTranslucent(*object, view)) {
            object->renderExtras.lightRed = object->renderExtras.lightGreen = object->renderExtras.lightBlue = 0;
            object->renderExtras.renderMarks |= kMarkTranslucent;
        }
    }
}

void CSceneRenderer::UnmarkVisibleSets(const VisibleSets& sets) {
    for (WorldSector* sector : sets.sectors) sector->visibleInView = 0;
    for (WorldBlockEntry* block : sets.blocks) block->flags &= static_cast<std::uint8_t>(~kBlockSeenByView);
    for (CQVObject* object : sets.objects) {
        object->renderExtras.renderMarks &= static_cast<std::uint16_t>(~(kMarkVisible | kMarkTranslucent));
    }
}

gfx::IVertexDeclaration* CSceneRenderer::GetPositionDecl() {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return nullptr;
    static constexpr gfx::VertexElement kPosition[] = {
        {0, 0, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_POSITION, 0}, gfx::DeclEnd()};
    return VertexDeclCache::Instance().FindOrCreate(*device, kPosition);
}
