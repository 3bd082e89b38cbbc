/*
 * Prepares the stencil mask and render states for one light's lit draw. RenderShadowVolumes fills
 * the mask and may run the blur, the caller then draws the lit geometry, and EndShadowVolumes
 * resets what was left switched on. The blur copies the mask into the target's depth texture and
 * then writes destination alpha, both as full-screen passes. It checks for both techniques through
 * the same lookup the drawing uses, so it can refuse before changing any state.
 */
#include "render/scene/shadows/shadow_volume_pass.h"

#include "core/memory/owned.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/gfx_codes.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/effects/effect.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/targets/render_target.h"

namespace {

// One bit per channel: 8 is alpha alone, 15 is 1 + 2 + 4 + 8, all four channels.
constexpr std::uint32_t kColourWriteAlpha = 8;
constexpr std::uint32_t kColourWriteAll = 15;
constexpr std::uint32_t kBlurTechnique = 1;
constexpr std::uint32_t kBlurDetail = 0;

CRenderTarget* ViewTarget(const ViewParams& view) {
    return view.desc.renderTarget ? view.desc.renderTarget : r_GetDevice().GetDefaultTarget();
}

// Gives null at whichever step is missing. The effect found for a detail level is asked again for
// the technique, as finding one does not prove it has it.
CEffect* TechniqueEffect(CMaterial* material, std::uint32_t detail, std::uint32_t technique) {
    if (!material || !material->GetEffect()) return nullptr;
    CEffect* const effect = material->GetEffect()->GetLODEffect(technique, detail);
    return effect && effect->HasTechnique(technique, detail) ? effect : nullptr;
}

// Alpha writes only, no blending, no depth test: what both blur passes draw with.
void SetBlurStates(gfx::IDevice& device, bool stencil) {
    device.SetRenderState(gfx::RS_STENCILENABLE, stencil ? 1 : 0);
    // Writing alpha alone keeps the colour already in the target intact.
    device.SetRenderState(gfx::RS_COLORWRITEENABLE, kColourWriteAlpha);
    device.SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device.SetRenderState(gfx::RS_ZENABLE, 0);
}

// The copy-stencil pass into level 0 of the depth texture: drawn there
// directly, or with a multisampled back buffer drawn in place and copied.
void CopyStencilToDepthTexture(const ViewParams& view, gfx::IDevice& device, gfx::ITexture& depthTexture,
                               CMaterial* copyStencil) {
    QVRef<gfx::ISurface> level;
    {
        gfx::ISurface* surface = nullptr;
        // GetSurfaceLevel hands over a counted reference; Adopt takes it on, so it is released on
        // every way out.
        if (gfx::Succeeded(depthTexture.GetSurfaceLevel(0, &surface))) level = QVRef<gfx::ISurface>::Adopt(surface);
    }
    const bool multisampled = r_GetDevice().GetPresentParameters().multiSampleType != gfx::MULTISAMPLE_NONE;
    // A multisampled depth-stencil buffer cannot be paired with a plain texture as render target,
    // so the pass is drawn in place and StretchRect resolves the samples into the texture.
    if (multisampled) {
        DrawFullScreenPass(view, copyStencil, kBlurDetail, kBlurTechnique);
        gfx::ISurface* current = nullptr;
        if (level && gfx::Succeeded(device.GetRenderTarget(0, &current)) && current) {
            device.StretchRect(current, nullptr, level.Get(), nullptr, gfx::TEXF_LINEAR);
        }
        if (current) current->Release();
        return;
    }
    if (!level) return;
    gfx::ISurface* kept = nullptr;
    // This adds a reference to the current target, which is held until the target is bound again
    // and then released.
    device.GetRenderTarget(0, &kept);
    device.SetRenderTarget(0, level.Get());
    DrawFullScreenPass(view, copyStencil, kBlurDetail, kBlurTechnique);
    device.SetRenderTarget(0, kept);
    if (kept) kept->Release();
}

}  // namespace

void RenderShadowVolumes(const ViewParams& view, CObjectBatchList& fastList, CObjectBatchList& robustList,
                         const ShadowListDrawer& drawer, std::uint32_t fastTechnique, std::uint32_t robustTechnique) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    if (g_CV_Light_ShadowVolume.value != 0) {
        device->SetRenderState(gfx::RS_STENCILENABLE, 1);
        device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESS);
        // Only stencil is cleared: the previous light's mask must go, but the volumes and the lit
        // draw still test against the stored depth.
        device->Clear(0, nullptr, gfx::clear::STENCIL, 0, 1.0f, 0);
        if (drawer.draw) {
            // Both lists add to the same mask, with no clear between them.
            drawer.draw(fastList, fastTechnique, drawer.user);
            drawer.draw(robustList, robustTechnique, drawer.user);
        }
        // The lit draw repeats geometry whose depth is already stored, so it passes on equal
        // depth.
        device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_EQUAL);
    }
    // The result is ignored: when the blur declines, the lit draw carries on with the unblurred
    // stencil.
    if (g_CV_Light_ShadowBlur.value != 0) RenderShadowBlur(view);
}

// Resets both states whether or not the blur ran. Left alone, the blur's source factor would go on
// scaling later blended draws by destination alpha.
void EndShadowVolumes() {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    device->SetRenderState(gfx::RS_STENCILENABLE, 0);
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
}

bool RenderShadowBlur(const ViewParams& view) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    CRenderTarget* const target = ViewTarget(view);
    if (!device || !target || (target->GetFlags() & kTargetFlagShadowBlur) == 0) return false;
    gfx::ITexture* const depthTexture = target->GetDepthTexture();
    if (!depthTexture) return false;
    // Without either pass the lit draw would be modulated by whatever alpha
    // the target held: no blur at all is the honest fall-back.
    const CShadowBlurMaterials& materials = CShadowBlurMaterials::Instance();
    if (!HasFullScreenTechnique(materials.GetCopyStencil(), kBlurDetail, kBlurTechnique) ||
        !HasFullScreenTechnique(materials.GetBlurBuffer(), kBlurDetail, kBlurTechnique)) {
        return false;
    }

    gfx::Viewport kept;
    device->GetViewport(&kept);
    // The full-screen triangle is cut to the viewport, so this is widened to the current target's
    // size; a view covering part of the target would otherwise limit both passes.
    gfx::Viewport whole{0, 0, 0, 0, 0.0f, 1.0f};
    {
        gfx::ISurface* current = nullptr;
        if (gfx::Succeeded(device->GetRenderTarget(0, &current)) && current) {
            gfx::SurfaceDesc desc;
            current->GetDesc(&desc);
            whole.width = desc.width;
            whole.height = desc.height;
            current->Release();
        }
    }
    device->SetViewport(&whole);

    SetBlurStates(*device, true);
    // The stencil test is on for this pass only. The copy rebinds the original target before
    // returning, so the second pass writes its alpha there.
    CopyStencilToDepthTexture(view, *device, *depthTexture, materials.GetCopyStencil());
    SetBlurStates(*device, false);
    DrawFullScreenPass(view, materials.GetBlurBuffer(), kBlurDetail, kBlurTechnique);
    // Left set for the lit draw: a stored alpha of 0.25 lets a quarter of the light's colour
    // through. EndShadowVolumes puts it back.
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_DESTALPHA);

    // These are fixed values, not the ones found on entry, so the caller gets blending, all
    // channels and depth testing on.
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::RS_COLORWRITEENABLE, kColourWriteAll);
    device->SetRenderState(gfx::RS_ZENABLE, 1);
    // Must follow the last target switch, since binding a render target resets the viewport to its
    // full size.
    device->SetViewport(&kept);
    return true;
}

bool HasFullScreenTechnique(CMaterial* material, std::uint32_t detail, std::uint32_t technique) {
    return TechniqueEffect(material, detail, technique) != nullptr;
}

bool DrawFullScreenPass(const ViewParams& view, CMaterial* material, std::uint32_t detail, std::uint32_t technique) {
    (void)view;
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    CEffect* const effect = TechniqueEffect(material, detail, technique);
    if (!device || !effect) return false;
    static constexpr gfx::VertexElement kPositionOnly[] = {
        {0, 0, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_POSITION, 0}, gfx::DeclEnd()};
    gfx::IVertexDeclaration* const declaration = VertexDeclCache::Instance().FindOrCreate(*device, kPositionOnly);
    if (!declaration) return false;
    device->SetVertexDeclaration(declaration);
    std::uint32_t passes = 0;
    if (!effect->Begin(technique, detail, &passes)) return false;
    // A pass that fails to begin is skipped without EndPass, and the result is still true.
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        if (!effect->BeginPass(pass)) continue;
        // Parameters set inside an open pass need CommitChanges before the draw, or it would use
        // the old values.
        material->ApplyParams(nullptr, *effect, technique, detail);
        effect->CommitChanges();
        // The corners (-1, 1), (3, 1) and (-1, -3) enclose the whole -1 to 1 square: the long edge
        // just touches (1, -1). One triangle leaves no diagonal seam.
        device->DrawPrimitiveUP(gfx::PT_TRIANGLELIST, 1, kFullScreenTriangle, 3 * sizeof(float));
        effect->EndPass();
    }
    effect->End();
    return true;
}

CShadowBlurMaterials& CShadowBlurMaterials::Instance() {
    static CShadowBlurMaterials materials;
    return materials;
}

// Each material loads on its own, but the blur needs both, so one missing file turns it off.
void CShadowBlurMaterials::Load() {
    Release();
    char path[256];
    MakeEngineFilePath(0, kCopyStencilMaterial, path, sizeof(path));
    if (!CMaterialMgr::Instance().LoadMaterial(path, &copyStencil_)) copyStencil_ = nullptr;
    MakeEngineFilePath(0, kBlurBufferMaterial, path, sizeof(path));
    if (!CMaterialMgr::Instance().LoadMaterial(path, &blurBuffer_)) blurBuffer_ = nullptr;
}

void CShadowBlurMaterials::Release() {
    if (copyStencil_) copyStencil_->Release();
    if (blurBuffer_) blurBuffer_->Release();
    // Nulling both makes a second Release harmless and lets the technique checks see that they are
    // gone.
    copyStencil_ = blurBuffer_ = nullptr;
}
