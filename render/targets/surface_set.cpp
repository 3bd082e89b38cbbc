/*
 * Gives render targets of equal width, height and class bits one set of shared surfaces, made only
 * when asked for. A request counts its users into the slots its flags name, then creates the
 * object of each slot that has users but no object. A release takes the same users off, destroys
 * what nobody counts any more and erases the set with its last user. The counts are the only
 * record of who uses what, so a release must pass the flags of its request.
 */
#include "render/targets/surface_set.h"

#include <algorithm>

#include "render/device/d3d_device.h"

// The two depth flags feed one slot and count once: flags 0x120 add one depth texture user, not
// two.
void CRenderSurfaceSet::AddUsers(std::uint32_t flags, std::int32_t delta) {
    users_ += delta;
    if (flags & target::DEPTH_STENCIL) depthStencil_.users += delta;
    if (flags & target::CUR_FRAME) curFrame_.users += delta;
    if (flags & (target::DEPTH_MAP | target::DEPTH_TEXTURE)) depthTexture_.users += delta;
}

// Stops at the first failure and leaves what it already made; FindOrCreate cleans up.
bool CRenderSurfaceSet::CreateMissing(CD3DDevice& device) {
    CDefaultPoolList& list = CDefaultPoolList::Get();
    const gfx::PresentParameters& present = device.GetPresentParameters();
    if (depthStencil_.users > 0 && !depthStencil_.object) {
        depthStencil_.object = list.CreateDepthSurface(device, width_, height_, present.autoDepthStencilFormat,
                                                       (class_ & target::SEPARATE_CLASS) != 0);
        if (!depthStencil_.object) return false;
    }
    if (curFrame_.users > 0 && !curFrame_.object) {
        curFrame_.object = list.CreateTexture(device, width_, height_, present.backBufferFormat, false);
        if (!curFrame_.object) return false;
    }
    if (depthTexture_.users > 0 && !depthTexture_.object) {
        depthTexture_.object = list.CreateTexture(device, width_, height_, device.GetDepthTextureFormat(), false);
        if (!depthTexture_.object) return false;
    }
    return true;
}

void CRenderSurfaceSet::DropUnused() {
    if (depthStencil_.users <= 0) depthStencil_.object.reset();
    if (curFrame_.users <= 0) curFrame_.object.reset();
    if (depthTexture_.users <= 0) depthTexture_.object.reset();
}

CRenderSurfaceSetMgr& CRenderSurfaceSetMgr::Get() {
    static CRenderSurfaceSetMgr manager;
    return manager;
}

CRenderSurfaceSet* CRenderSurfaceSetMgr::FindOrCreate(CD3DDevice& device, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t flags) {
    const std::uint32_t setClass = flags & target::SET_CLASS;
    for (const QVOwned<CRenderSurfaceSet>& held : sets_) {
        CRenderSurfaceSet& set = *held;
        if (set.width_ != width || set.height_ != height || set.class_ != setClass) continue;
        // Users are counted before creation because CreateMissing goes by the counts alone.
        set.AddUsers(flags, 1);
        if (set.CreateMissing(device)) return &set;
        // What this step made for slots nobody else uses goes again.
        set.AddUsers(flags, -1);
        // For flags 0xC on a set with one depth-stencil user, the counts went to 2 and 1; if the
        // frame texture fails they return to 1 and 0, and the depth surface stays.
        set.DropUnused();
        return nullptr;
    }
    QVOwned<CRenderSurfaceSet> made = qv_MakeOwned<CRenderSurfaceSet>(width, height, setClass);
    if (!made) return nullptr;
    made->AddUsers(flags, 1);
    // The set is still owned by the local here, so returning destroys it with whatever it had
    // made.
    if (!made->CreateMissing(device)) return nullptr;
    sets_.push_back(std::move(made));
    return sets_.back().get();
}

void CRenderSurfaceSetMgr::Release(CRenderSurfaceSet* set, std::uint32_t flags) {
    if (!set) return;
    set->AddUsers(flags, -1);
    set->DropUnused();
    // The set's own count also covers targets whose flags name no slot, so it can outlast all
    // three objects.
    if (set->users_ > 0) return;
    const auto found = std::find_if(sets_.begin(), sets_.end(),
                                    [set](const QVOwned<CRenderSurfaceSet>& held) { return held.get() == set; });
    if (found != sets_.end()) sets_.erase(found);
}

void CRenderSurfaceSetMgr::Term() { sets_.clear(); }
