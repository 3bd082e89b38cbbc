/*
 * Draws the fog depth pass into the view target's depth texture when the target's flags or the
 * batch list call for it. RenderFogDepth swaps that texture in as render target 0, draws the
 * sorted batches, then puts back the earlier target and viewport. Its result is the fog flag, not
 * whether the pass was drawn, so a skipped pass can still return true.
 */
#include "render/scene/passes/fog_depth.h"

#include "render/device/d3d_device.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/targets/render_target.h"

namespace {

template <typename T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

// A shared-depth target asks for the pass even when the fog flag is off, but nothing is drawn
// without a depth texture.
bool r_WantsFogDepth(std::uint32_t targetFlags, bool listHasFogBlend, bool hasDepthTexture) {
    const bool asked = r_FogFlag(targetFlags, listHasFogBlend) || (targetFlags & kTargetSharedDepth) != 0;
    return asked && hasDepthTexture;
}

bool RenderFogDepth(const ViewParams& view, CObjectBatchList& list, std::uint32_t lod) {
    CD3DDevice& owner = r_GetDevice();
    gfx::IDevice* const device = owner.GetDevice();
    CRenderTarget* const target = r_GetViewTarget(view);
    if (!device || !target) return false;
    const std::uint32_t flags = target->GetFlags();
    // The list is asked for the technique only when the target carries the fog depth flag.
    const bool fogBlend = (flags & kTargetFogDepth) != 0 && list.HasTechnique(kPassFogBlend, lod);
    gfx::ITexture* const depthTexture = target->GetDepthTexture();
    if (!r_WantsFogDepth(flags, fogBlend, depthTexture != nullptr)) return r_FogFlag(flags, fogBlend);

    gfx::ISurface* depthLevel = nullptr;
    if (gfx::Failed(depthTexture->GetSurfaceLevel(0, &depthLevel)) || !depthLevel) {
        ReleaseObject(depthLevel);
        return r_FogFlag(flags, fogBlend);
    }
    gfx::Viewport viewport;
    device->GetViewport(&viewport);
    gfx::ISurface* previousTarget = nullptr;
    device->GetRenderTarget(0, &previousTarget);
    // A multisampled depth buffer cannot go with a plain texture: the set's
    // own depth-stencil surface stands in for it.
    const bool multisampled = owner.GetPresentParameters().multiSampleType != gfx::MULTISAMPLE_NONE;
    gfx::ISurface* previousDepth = nullptr;
    device->SetRenderTarget(0, depthLevel);
    if (multisampled) {
        device->GetDepthStencilSurface(&previousDepth);
        device->SetDepthStencilSurface(target->GetDepthSurface());
        device->Clear(0, nullptr, gfx::clear::ZBUFFER | gfx::clear::STENCIL, 0, 1.0f, 0);
    }
    // Pixels that no batch covers keep 1.0 in every channel.
    device->Clear(0, nullptr, gfx::clear::TARGET, 0xFFFFFFFFu, 1.0f, 0);
    list.RenderSorted(view, kPassFogDepth, lod, nullptr, nullptr);
    if (previousTarget) device->SetRenderTarget(0, previousTarget);
    // Direct3D 9 resets the viewport when render target 0 changes, so it has to be restored after
    // the target.
    device->SetViewport(&viewport);
    if (multisampled) {
        device->SetDepthStencilSurface(previousDepth);
    } else {
        // The depth pass wrote the scene's depth buffer; the ambient pass
        // starts from a clean one.
        device->Clear(0, nullptr, gfx::clear::ZBUFFER | gfx::clear::STENCIL, 0, 1.0f, 0);
    }
    // The device and texture getters added a reference to each of these surfaces. The target's own
    // depth surface was only borrowed and is not released.
    ReleaseObject(previousDepth);
    ReleaseObject(previousTarget);
    ReleaseObject(depthLevel);
    return r_FogFlag(flags, fogBlend);
}
