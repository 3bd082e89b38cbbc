/*
 * Runs the blocks in which simple primitives are drawn. Settings are remembered at any time and
 * reach the device when a block opens, or at once if a suitable block is already open.
 * BeginDrawPrim saves device states, applies the settings and opens an effect pass; EndDrawPrim
 * closes the pass and puts the states back. Material blocks save and restore the same states but
 * open no effect and bind no texture or matrix. The two kinds exclude each other, and each nests
 * by a counter, so that just the outermost pair does the work.
 */
#include "render/drawprim/draw_prim.h"

#include "objects/kinds/camera_object.h"
#include "render/custom/custom_render_device.h"
#include "render/device/d3d_device.h"
#include "render/drawprim/draw_prim_effects.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/technique_table.h"
#include "render/effects/texture_params.h"
#include "render/interface/renderer_interface.h"
#include "render/text/glyph_draw.h"

namespace {

CD3DDrawPrim g_drawPrim;
QV_REGISTER_IMPL(g_drawPrim, kQVDrawPrimName, kQVDrawPrimVersion);

constexpr QVResult kRefused = 1;
constexpr std::uint32_t kDrawPrimDetail = 2;
constexpr std::int32_t kDepthModes = 4;

gfx::IDevice* Device() { return r_GetDevice().GetDevice(); }

std::uint32_t RenderState(gfx::IDevice& device, gfx::RenderState state) {
    // Starts at 0 so that a read which writes nothing still yields a defined value.
    std::uint32_t value = 0;
    device.GetRenderState(state, &value);
    return value;
}

}  // namespace

CD3DDrawPrim& r_DrawPrim() { return g_drawPrim; }

// Maps pixels to clip space with y pointing down: at 800 x 600, (0, 0) becomes (-1, 1) and (800,
// 600) becomes (1, -1), with z unchanged. A zero size counts as 1 to avoid dividing by zero.
ShaderMatrix4x4 r_DrawPrimScreenTransform(std::uint32_t width, std::uint32_t height) {
    const float w = width ? static_cast<float>(width) : 1.0f;
    const float h = height ? static_cast<float>(height) : 1.0f;
    return {2.0f / w, 0, 0, -1, 0, -2.0f / h, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
}

CD3DDrawPrim::~CD3DDrawPrim() { texture_.Clear(); }

bool CD3DDrawPrim::LoadEffects() {
    r_SetGlyphDrawTargetFn(r_DrawPrimGlyphTarget);
    return CDrawPrimEffects::Instance().Load();
}

void CD3DDrawPrim::ReleaseEffects() {
    // The shader manager has deleted the effects already and the device is
    // going: the blocks are forgotten, not ended.
    effect_ = nullptr;
    // With both counters at 0, an End call that arrives late is refused instead of restoring
    // states on a device that is going away.
    nesting_ = 0;
    materialNesting_ = 0;
    whiteBound_ = false;
    texture_.Clear();
    CDrawPrimEffects::Instance().Release();
}

// Unwinds open blocks through the normal End calls, so the saved states and matrix come back
// first. The settings can then be assigned directly, as no block is left to apply them to.
void CD3DDrawPrim::Reset() {
    while (nesting_ > 0) EndDrawPrim();
    while (materialNesting_ > 0) EndMaterialDrawPrim();
    texture_.Clear();
    blendMode_ = 0;
    transformType_ = 0;
    depthMode_ = 0;
    camera_ = nullptr;
}

// --- blocks -------------------------------------------------------------------------

QVResult CD3DDrawPrim::BeginDrawPrim() {
    // Both kinds of block keep their states in saved_, so opening one inside the other would
    // overwrite what the outer one has to restore.
    if (materialNesting_ > 0 || !Device()) return kRefused;
    if (++nesting_ > 1) return QV_OK;
    // Must come before anything below changes a state. It also clears the viewport mark that
    // ApplyCamera relies on.
    SaveStates();
    // Taken before ApplyTransform, which may replace the matrix and which also reads this copy for
    // the world type.
    savedToClip_ = sp::mDrawPrimToClip.Get();
    ApplyTransform();
    ApplyTexture();
    ApplyCamera();
    // An effect pass may set device states of its own, so depth, cull and fill are set after it.
    BeginEffect();
    ApplyDepthMode();
    gfx::IDevice* const device = Device();
    device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device->SetRenderState(gfx::RS_FILLMODE, gfx::FILL_SOLID);
    return QV_OK;
}

QVResult CD3DDrawPrim::EndDrawPrim() {
    if (nesting_ == 0) return kRefused;
    if (--nesting_ > 0) return QV_OK;
    EndEffect();
    RestoreStates();
    sp::mDrawPrimToClip = savedToClip_;
    // The texture lasts for one block and must be set again for the next, whereas camera, blend,
    // transform and depth settings stay.
    texture_.Clear();
    r_ClearTextureParam(sp::tDrawPrimTexture);
    whiteBound_ = false;
    return QV_OK;
}

QVResult CD3DDrawPrim::BeginMaterialDrawPrim() {
    if (nesting_ > 0 || !Device()) return kRefused;
    if (++materialNesting_ > 1) return QV_OK;
    SaveStates();
    ApplyCamera();
    ApplyDepthMode();
    gfx::IDevice* const device = Device();
    device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    device->SetRenderState(gfx::RS_FILLMODE, gfx::FILL_SOLID);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    return QV_OK;
}

QVResult CD3DDrawPrim::EndMaterialDrawPrim() {
    if (materialNesting_ == 0) return kRefused;
    if (--materialNesting_ == 0) RestoreStates();
    return QV_OK;
}

void CD3DDrawPrim::SaveStates() {
    gfx::IDevice& device = *Device();
    saved_.zEnable = RenderState(device, gfx::RS_ZENABLE);
    saved_.zWrite = RenderState(device, gfx::RS_ZWRITEENABLE);
    saved_.cull = RenderState(device, gfx::RS_CULLMODE);
    saved_.fill = RenderState(device, gfx::RS_FILLMODE);
    saved_.alphaBlend = RenderState(device, gfx::RS_ALPHABLENDENABLE);
    // The viewport is not read here; ApplyCamera saves it when a camera first needs to change it.
    saved_.viewportChanged = false;
}

// Alpha blending too: the material block turns it on, and it must not stay on
// for whatever is drawn next.
void CD3DDrawPrim::RestoreStates() {
    gfx::IDevice* const device = Device();
    // The device may have gone since the block began; the End calls then still finish their own
    // bookkeeping.
    if (!device) return;
    device->SetRenderState(gfx::RS_ZENABLE, saved_.zEnable);
    device->SetRenderState(gfx::RS_ZWRITEENABLE, saved_.zWrite);
    device->SetRenderState(gfx::RS_CULLMODE, saved_.cull);
    device->SetRenderState(gfx::RS_FILLMODE, saved_.fill);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, saved_.alphaBlend);
    if (saved_.viewportChanged) device->SetViewport(&saved_.viewport);
    saved_.viewportChanged = false;
}

// Types other than screen and world leave the current matrix alone. World puts back the one found
// at the start of the block, which undoes an earlier switch to screen within it.
void CD3DDrawPrim::ApplyTransform() {
    if (transformType_ == QVDRAWPRIM_TRANSFORM_SCREEN) {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        r_GetRendererInterface().GetRenderTargetDims(&width, &height);
        sp::mDrawPrimToClip = r_DrawPrimScreenTransform(width, height);
    } else if (transformType_ == QVDRAWPRIM_TRANSFORM_WORLD) {
        sp::mDrawPrimToClip = savedToClip_;
    }
}

void CD3DDrawPrim::ApplyTexture() {
    texture_.Apply();
    whiteBound_ = false;
}

void CD3DDrawPrim::ApplyCamera() {
    gfx::IDevice* const device = Device();
    if (!camera_) {
        // Taking the camera away in mid-block brings back the viewport from before the first
        // camera.
        if (saved_.viewportChanged) device->SetViewport(&saved_.viewport);
        saved_.viewportChanged = false;
        return;
    }
    // Saved once per block; otherwise a second camera would store the first camera's viewport as
    // the one to restore.
    if (!saved_.viewportChanged) device->GetViewport(&saved_.viewport);
    saved_.viewportChanged = true;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    r_GetRendererInterface().GetRenderTargetDims(&width, &height);
    // The cast holds because SetCamera accepts no object of another type.
    const auto& camera = static_cast<const CCameraObject&>(*camera_);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    gfx::Viewport viewport = saved_.viewport;
    // The camera edges are fractions of the target, rounded to the nearest pixel: left 0.25 of
    // 1023 is 255.75 and becomes 256.
    viewport.x = static_cast<std::uint32_t>(camera.left * w + 0.5f);
    viewport.y = static_cast<std::uint32_t>(camera.top * h + 0.5f);
    viewport.width = static_cast<std::uint32_t>((camera.right - camera.left) * w + 0.5f);
    viewport.height = static_cast<std::uint32_t>((camera.bottom - camera.top) * h + 0.5f);
    device->SetViewport(&viewport);
}

void CD3DDrawPrim::ApplyDepthMode() {
    gfx::IDevice* const device = Device();
    device->SetRenderState(gfx::RS_ZENABLE, (depthMode_ & QVDRAWPRIM_Z_TEST) ? 1u : 0u);
    device->SetRenderState(gfx::RS_ZWRITEENABLE, (depthMode_ & QVDRAWPRIM_Z_WRITE) ? 1u : 0u);
}

// On success pass 0 stays open until EndEffect, and drawing happens inside it. Without an effect,
// or with a technique of more than one pass, effect_ stays null and the block carries on without
// one.
void CD3DDrawPrim::BeginEffect() {
    CEffect* const effect = CDrawPrimEffects::Instance().GetEffect(blendMode_);
    std::uint32_t passes = 0;
    if (!effect || !effect->Begin(r_GetTechniqueId("Translucent"), kDrawPrimDetail, &passes)) return;
    if (passes == 1 && effect->BeginPass(0)) {
        effect_ = effect;
        return;
    }
    // Begin has succeeded by now, so it needs its End even though no pass is used.
    effect->End();
}

void CD3DDrawPrim::EndEffect() {
    // A non-null effect_ means its pass is open, so a call with nothing open does nothing.
    if (!effect_) return;
    effect_->EndPass();
    effect_->End();
    effect_ = nullptr;
}

// --- settings -----------------------------------------------------------------------

QVResult CD3DDrawPrim::SetCamera(CQVObject* camera) {
    // Null is allowed and means no camera.
    if (camera && camera->GetType() != OBJTYPE_CAMERA) return QV_INVALIDPARAMS;
    camera_ = camera;
    if (InBlock()) ApplyCamera();
    return QV_OK;
}

QVResult CD3DDrawPrim::SetZBufferMode(std::int32_t mode) {
    if (mode < 0 || mode >= kDepthModes) return QV_INVALIDPARAMS;
    depthMode_ = mode;
    if (InBlock()) ApplyDepthMode();
    return QV_OK;
}

// Lets the four texture setters share one path: each passes the member function that stores its
// kind of source.
template <typename Source>
QVResult CD3DDrawPrim::SetSource(void (CDrawPrimTextureSource::*set)(Source*), Source* source) {
    (texture_.*set)(source);
    // Tests nesting_ alone, because material blocks do not use this texture.
    if (nesting_ > 0) ApplyTexture();
    return QV_OK;
}

QVResult CD3DDrawPrim::SetTextureResource(CResource* texture) {
    return SetSource(&CDrawPrimTextureSource::SetResource, texture);
}
QVResult CD3DDrawPrim::SetTextureHandle(CTextureHandle* texture) {
    return SetSource(&CDrawPrimTextureSource::SetHandle, texture);
}
QVResult CD3DDrawPrim::SetTextureVideo(CVideoTexture* video) { return SetSource(&CDrawPrimTextureSource::SetVideo, video); }
QVResult CD3DDrawPrim::SetTextureRenderTarget(CRenderTarget* target) {
    return SetSource(&CDrawPrimTextureSource::SetTarget, target);
}

QVResult CD3DDrawPrim::SetBlendMode(std::int32_t mode) {
    if (mode == blendMode_) return QV_OK;
    blendMode_ = mode;
    if (nesting_ > 0) {
        // The blend mode selects the effect, so the open one has to be closed before its successor
        // begins.
        EndEffect();
        BeginEffect();
    }
    return QV_OK;
}

QVResult CD3DDrawPrim::SetTransformType(std::int32_t type) {
    transformType_ = type;
    if (nesting_ > 0) ApplyTransform();
    return QV_OK;
}
