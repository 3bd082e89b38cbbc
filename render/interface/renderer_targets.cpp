// Render targets, the copy between them and the handles through which a
// material samples one.
#include <algorithm>
#include <utility>

#include "core/memory/object_pool.h"
#include "render/device/d3d_device.h"
#include "render/interface/renderer_interface.h"
#include "render/targets/render_target.h"
#include "render/textures/render_target_texture.h"

namespace {

inline constexpr std::uint32_t kTargetTexturesPerBlock = 16;

// Made at the first call and not at program start, so it does not depend on the order in which
// static objects of different files are built.
CObjectPool<CRenderTargetTexture>& TargetTextures() {
    static CObjectPool<CRenderTargetTexture> pool(kTargetTexturesPerBlock);
    return pool;
}

// Left, top, right, bottom put in order; false for one outside 0..1 or empty.
bool OrderRect(const float* in, float* out) {
    if (!in) return false;
    // Sorting into a copy leaves the caller's array alone and turns a flipped rectangle into a
    // plain one: {0.75, 0, 0.25, 1} becomes {0.25, 0, 0.75, 1}, so a copy is not mirrored.
    out[0] = std::min(in[0], in[2]);
    out[2] = std::max(in[0], in[2]);
    out[1] = std::min(in[1], in[3]);
    out[3] = std::max(in[1], in[3]);
    // Written so that NaN edges are refused too.
    const bool inside = out[0] >= 0.0f && out[2] <= 1.0f && out[1] >= 0.0f && out[3] <= 1.0f;
    return inside && out[2] > out[0] && out[3] > out[1];
}

// Scales fractions to pixels and rounds to nearest by adding 0.5 before the cast cuts off the
// rest: 0.25 of 1023 is 255.75, plus 0.5 is 256.25, giving 256. This needs edges that are not
// negative, which OrderRect has checked.
gfx::Rect PixelRect(const float* rect, std::uint32_t width, std::uint32_t height) {
    const auto pixels = [](float edge, std::uint32_t size) {
        return static_cast<std::int32_t>(edge * static_cast<float>(size) + 0.5f);
    };
    gfx::Rect out;
    out.left = pixels(rect[0], width);
    out.top = pixels(rect[1], height);
    out.right = pixels(rect[2], width);
    out.bottom = pixels(rect[3], height);
    return out;
}

}  // namespace

QVResult CQVRenderer::CreateRenderTarget(std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                                         CRenderTarget** target) {
    if (!target) return QV_INVALIDPARAMS;
    *target = nullptr;
    if (flags & kRenderTargetScreenFlag) return QV_INVALIDPARAMS;
    CD3DDevice& device = r_GetDevice();
    if (!device.Exists()) return QV_ERROR;
    return CRenderTargetMgr::Get().CreateTarget(&device, width, height, flags, target) ? QV_OK : QV_ERROR;
}

QVResult CQVRenderer::AddRefRenderTarget(CRenderTarget* target) {
    if (!target) return QV_INVALIDPARAMS;
    target->AddRef();
    return QV_OK;
}

QVResult CQVRenderer::ReleaseRenderTarget(CRenderTarget* target) {
    if (!target) return QV_INVALIDPARAMS;
    target->Release();
    return QV_OK;
}

QVResult CQVRenderer::SetRenderTarget(CRenderTarget* target, std::uint32_t face) {
    if (!r_GetDevice().IsInScene()) return QV_NOTIN3D;
    if (!target) {
        SetRenderTargetScreen();
        return QV_INVALIDPARAMS;
    }
    // Already current with this face, so neither the binding nor the reference count has to
    // change.
    if (target == target_ && face == face_) return QV_OK;
    // Bound before the members change, so target_ and face_ do not name a target whose bind
    // failed.
    if (!target->Bind(face)) {
        SetRenderTargetScreen();
        return QV_ERROR;
    }
    // The new reference is taken before the old one is dropped. When only the face changes both
    // are the same object, and releasing first could free it.
    target->AddRef();
    if (target_) target_->Release();
    target_ = target;
    face_ = face;
    return QV_OK;
}

CRenderTarget* CQVRenderer::GetRenderTarget() {
    if (target_) target_->AddRef();
    return target_;
}

QVResult CQVRenderer::SetRenderTargetScreen() {
    if (!r_GetDevice().IsInScene()) return QV_NOTIN3D;
    if (!target_) return QV_OK;
    // Taken out of the member first, but released only after the default target is bound, so the
    // old target is still alive while the device moves away from it.
    CRenderTarget* const old = std::exchange(target_, nullptr);
    face_ = 0;
    if (CRenderTarget* const screen = r_GetDevice().GetDefaultTarget()) screen->Bind(0);
    old->Release();
    return QV_OK;
}

QVResult CQVRenderer::CopyRenderTarget(CRenderTarget* source, const float* sourceRect, CRenderTarget* destination,
                                       const float* destinationRect) {
    float from[4];
    float to[4];
    if (!OrderRect(sourceRect, from) || !OrderRect(destinationRect, to)) return QV_INVALIDPARAMS;
    CD3DDevice& device = r_GetDevice();
    CRenderTarget* const src = source ? source : device.GetDefaultTarget();
    CRenderTarget* const dst = destination ? destination : device.GetDefaultTarget();
    // Compared after null has been replaced: a null source with the default target as destination
    // names one target twice and is refused.
    if (!src || !dst || src == dst || !device.Exists()) return QV_INVALIDPARAMS;

    gfx::ISurface* srcSurface = nullptr;
    gfx::ISurface* dstSurface = nullptr;
    if (src->GetSurface(0, &srcSurface) && dst->GetSurface(0, &dstSurface)) {
        const gfx::Rect srcPixels = PixelRect(from, src->GetWidth(), src->GetHeight());
        const gfx::Rect dstPixels = PixelRect(to, dst->GetWidth(), dst->GetHeight());
        const std::int32_t srcW = srcPixels.right - srcPixels.left;
        const std::int32_t srcH = srcPixels.bottom - srcPixels.top;
        const std::int32_t dstW = dstPixels.right - dstPixels.left;
        const std::int32_t dstH = dstPixels.bottom - dstPixels.top;
        // Gathers the point filters that this stretch needs: one for an axis that shrinks, one for
        // an axis that grows. From 640x480 to 320x960 both are needed. Equal sizes need none, so
        // the test below then passes whatever the device offers, and point filtering is chosen.
        std::uint32_t needed = 0;
        if (dstW < srcW || dstH < srcH) needed |= gfx::caps::PTFILTER_MINFPOINT;
        if (dstW > srcW || dstH > srcH) needed |= gfx::caps::PTFILTER_MAGFPOINT;
        const bool point = (device.GetCaps().stretchRectFilterCaps & needed) == needed;
        device.GetDevice()->StretchRect(srcSurface, &srcPixels, dstSurface, &dstPixels,
                                        point ? gfx::TEXF_POINT : gfx::TEXF_NONE);
    }
    // Each surface is checked by itself, because a failure on the source means that the
    // destination was not asked for and is still null.
    if (srcSurface) srcSurface->Release();
    if (dstSurface) dstSurface->Release();
    return QV_OK;
}

CRenderTargetTexture* CQVRenderer::CreateRenderTargetTexture(CRenderTarget* target) {
    if (!target) return nullptr;
    CRenderTargetTexture* const handle = TargetTextures().Make();
    if (!handle) return nullptr;
    // The handle's own reference to the target, given back when the handle dies or is pointed
    // elsewhere.
    target->AddRef();
    handle->target = target;
    handle->references = 1;
    return handle;
}

QVResult CQVRenderer::AddRefRenderTargetTexture(CRenderTargetTexture* handle) {
    if (!handle) return QV_INVALIDPARAMS;
    handle->AddRef();
    return QV_OK;
}

// Ends a handle's life for ReleaseRenderTargetTexture. The handle's own Release only lowers the
// count, which is read right after it; letting go of the target and returning the handle to the
// pool happen here, so the last reference has to be dropped through this function.
void r_ReleaseTargetTexture(CRenderTargetTexture* handle) {
    if (!handle) return;
    handle->Release();
    if (handle->references > 0) return;
    if (handle->target) handle->target->Release();
    TargetTextures().Destroy(handle);
}

QVResult CQVRenderer::ReleaseRenderTargetTexture(CRenderTargetTexture* handle) {
    if (!handle) return QV_INVALIDPARAMS;
    r_ReleaseTargetTexture(handle);
    return QV_OK;
}

QVResult CQVRenderer::GetRenderTargetTextureUsed(CRenderTargetTexture* handle, std::uint8_t* used) {
    if (!handle) {
        // A caller that reads the flag without looking at the result sees "not used" for a null
        // handle.
        if (used) *used = 0;
        return QV_INVALIDPARAMS;
    }
    if (!used) return QV_INVALIDPARAMS;
    *used = handle->used;
    return QV_OK;
}

QVResult CQVRenderer::ClearRenderTargetTextureUsed(CRenderTargetTexture* handle) {
    if (!handle) return QV_INVALIDPARAMS;
    handle->used = 0;
    return QV_OK;
}

QVResult CQVRenderer::SetRenderTargetTextureTarget(CRenderTargetTexture* handle, CRenderTarget* target) {
    if (!handle) return QV_INVALIDPARAMS;
    // Added before the old target is released, so that setting the same target again cannot drop
    // its last reference in between.
    if (target) target->AddRef();
    if (handle->target) handle->target->Release();
    handle->target = target;
    return QV_OK;
}
