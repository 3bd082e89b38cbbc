#include "render/targets/render_target.h"

#include <algorithm>

#include "platform/gfx/gfx_device.h"

namespace {

// The flags a screen wrapper may carry: the depth-stencil flag adds nothing
// to it, since it binds the screen's own depth surface.
constexpr std::uint32_t kScreenWrapperFlags = target::SCREEN | target::DEPTH_STENCIL;

void Replace(gfx::ISurface*& slot, gfx::ISurface* surface) {
    if (surface) surface->AddRef();
    if (slot) slot->Release();
    slot = surface;
}

}  // namespace

bool CRenderTarget::Create(gfx::IDevice*, std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
    Clear();
    if (width == 0 || height == 0) return false;
    if (flags & target::SCREEN) flags &= ~target::CUBE;
    if (!(flags & target::SCREEN) || (flags & ~kScreenWrapperFlags)) return false;
    flags_ = flags;
    width_ = width;
    height_ = height;
    return true;
}

void CRenderTarget::Clear() {
    ClearScreenSurfaces();
    flags_ = 0;
    width_ = height_ = 0;
}

void CRenderTarget::Free() { CRenderTargetMgr::Get().Remove(this); }

bool CRenderTarget::SetScreenSurfaces(gfx::ISurface* colour, gfx::ISurface* depth) {
    if (!(flags_ & target::SCREEN)) return false;
    Replace(screenColour_, colour);
    Replace(screenDepth_, depth);
    return true;
}

void CRenderTarget::ClearScreenSurfaces() {
    Replace(screenColour_, nullptr);
    Replace(screenDepth_, nullptr);
}

CRenderTargetMgr& CRenderTargetMgr::Get() {
    static CRenderTargetMgr manager;
    return manager;
}

bool CRenderTargetMgr::CreateTarget(gfx::IDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                                    CRenderTarget** target) {
    if (!target) return false;
    if (*target) (*target)->Release();
    *target = nullptr;
    QVOwned<CRenderTarget> made = qv_MakeOwned<CRenderTarget>();
    if (!made) return false;
    if (device) device->EvictManagedResources();
    if (!made->Create(device, width, height, flags)) return false;
    made->AddRef();
    *target = made.get();
    targets_.push_back(std::move(made));
    return true;
}

void CRenderTargetMgr::Remove(CRenderTarget* target) {
    const auto found = std::find_if(targets_.begin(), targets_.end(),
                                    [target](const QVOwned<CRenderTarget>& held) { return held.get() == target; });
    if (found == targets_.end()) return;
    target->Clear();
    targets_.erase(found);
}

void CRenderTargetMgr::LostDevice() {
    for (const QVOwned<CRenderTarget>& target : targets_) target->ClearScreenSurfaces();
}

void CRenderTargetMgr::ResetDevice() { LostDevice(); }
