/*
 * Builds render targets from shared surface sets and default-pool textures, binds them and copies
 * their contents. The manager owns the targets and hands counted pointers to callers; a target
 * takes a set that fits its size and flags, then makes the textures its flags ask for. A screen
 * target has no colour texture of its own and draws into surfaces lent through SetScreenSurfaces.
 * Surfaces fetched on the way carry a reference that the fetching code gives back. At a device
 * loss only the lent surfaces are dropped here, while the default-pool list handles the textures.
 */
#include "render/targets/render_target.h"

#include <algorithm>

#include "render/device/d3d_device.h"

namespace {

// The new surface gains its reference before the old one loses its own. In the other order,
// setting the surface already in the slot could destroy it when the slot held the last reference.
void Replace(gfx::ISurface*& slot, gfx::ISurface* surface) {
    if (surface) surface->AddRef();
    if (slot) slot->Release();
    slot = surface;
}

// The surface comes with a reference for the caller to release; a null texture or a failed call
// gives null.
gfx::ISurface* LevelZero(gfx::ITexture* texture) {
    gfx::ISurface* surface = nullptr;
    if (texture && gfx::Failed(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
    return surface;
}

gfx::ISurface* FaceLevelZero(gfx::ICubeTexture* texture, std::uint32_t face) {
    gfx::ISurface* surface = nullptr;
    if (texture && gfx::Failed(texture->GetCubeMapSurface(static_cast<gfx::CubeFace>(face), 0, &surface))) {
        surface = nullptr;
    }
    return surface;
}

}  // namespace

// Reads flags_, which therefore has to be set beforehand. On failure, textures already made stay
// in place for Create to clear.
bool CRenderTarget::MakeTextures(CD3DDevice& device, std::uint32_t width, std::uint32_t height) {
    CDefaultPoolList& list = CDefaultPoolList::Get();
    const gfx::Format backBuffer = device.GetPresentParameters().backBufferFormat;
    const bool cube = (flags_ & target::CUBE) != 0;
    if (!(flags_ & target::SCREEN)) {
        const gfx::Format format = (flags_ & target::FLOAT) ? gfx::FMT_A16B16G16R16F : backBuffer;
        const bool autoMips = (flags_ & target::AUTO_MIPS) != 0;
        if (cube) {
            cubeTexture_ = list.CreateCubeTexture(device, width, format, autoMips);
            if (!cubeTexture_) return false;
        } else {
            texture_ = list.CreateTexture(device, width, height, format, autoMips);
            if (!texture_) return false;
        }
    }
    // The last-frame copy takes the back buffer's format without mips, even when the target itself
    // is a float one with mips.
    if (flags_ & target::LAST_FRAME) {
        if (cube) {
            lastFrameCube_ = list.CreateCubeTexture(device, width, backBuffer, false);
            if (!lastFrameCube_) return false;
        } else {
            lastFrame_ = list.CreateTexture(device, width, height, backBuffer, false);
            if (!lastFrame_) return false;
        }
    }
    return true;
}

bool CRenderTarget::Create(CD3DDevice& device, std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
    // Has to come before flags_ changes, because the old set is given back under the old flags.
    Clear();
    if (width == 0 || height == 0 || width > kMaxRenderTargetSide || height > kMaxRenderTargetSide) return false;
    // A screen target is never a cube. The bit is dropped before the lookup and before the flags
    // are stored, so the set is found and released under the same flags.
    if (flags & target::SCREEN) flags &= ~target::CUBE;
    if ((flags & target::CUBE) && width != height) return false;
    set_ = CRenderSurfaceSetMgr::Get().FindOrCreate(device, width, height, flags);
    if (!set_) return false;
    // Stored only once a set is held, and before MakeTextures, since both it and the Clear after a
    // failure read flags_.
    flags_ = flags;
    device_ = &device;
    if (!MakeTextures(device, width, height)) {
        Clear();
        return false;
    }
    return true;
}

void CRenderTarget::Clear() {
    // Uses flags_ as they were when the set was found, which is why they are zeroed last.
    CRenderSurfaceSetMgr::Get().Release(set_, flags_);
    set_ = nullptr;
    texture_.reset();
    cubeTexture_.reset();
    lastFrame_.reset();
    lastFrameCube_.reset();
    ClearScreenSurfaces();
    flags_ = 0;
}

// The manager erases its owning pointer to this target, so no member may be touched after the
// call.
void CRenderTarget::Free() { CRenderTargetMgr::Get().Remove(this); }

// The pointer is both input and output: it must be null or hold a reference, which is released
// first, so an uninitialised one is not allowed. On success the caller owns one reference to the
// result.
bool CRenderTarget::GetSurface(std::uint32_t face, gfx::ISurface** surface) const {
    if (!surface) return false;
    if (*surface) (*surface)->Release();
    *surface = nullptr;
    if (flags_ & target::SCREEN) {
        // The texture getters below return a new reference, so the lent surface gets one too and
        // callers can release all three alike.
        if (screenColour_) screenColour_->AddRef();
        *surface = screenColour_;
    } else if (flags_ & target::CUBE) {
        *surface = FaceLevelZero(GetCubeTexture(), face);
    } else {
        *surface = LevelZero(GetTexture());
    }
    return *surface != nullptr;
}

bool CRenderTarget::Bind(std::uint32_t face) {
    gfx::IDevice* const device = device_ ? device_->GetDevice() : nullptr;
    gfx::ISurface* surface = nullptr;
    if (!device || !GetSurface(face, &surface)) return false;
    const bool bound = gfx::Succeeded(device->SetRenderTarget(0, surface));
    // The device keeps its own reference to a bound target, so this one can go at once, whether or
    // not the bind worked.
    surface->Release();
    if (!bound) return false;
    // A screen target uses the lent depth surface, and a null one means no depth buffer. Colour is
    // bound by now, so false from this last call means only the depth surface was refused.
    gfx::ISurface* const depth = (flags_ & target::SCREEN) ? screenDepth_ : GetDepthSurface();
    return gfx::Succeeded(device->SetDepthStencilSurface(depth));
}

// Takes over the caller's reference to destination and releases it on each path, failures
// included. This lets callers pass a freshly fetched surface without keeping it.
bool CRenderTarget::CopyTo(std::uint32_t face, gfx::ISurface* destination) {
    gfx::IDevice* const device = device_ ? device_->GetDevice() : nullptr;
    gfx::ISurface* source = nullptr;
    bool copied = false;
    gfx::Viewport viewport;
    if (device && destination && GetSurface(face, &source) && gfx::Succeeded(device->GetViewport(&viewport))) {
        // The source area is the device's current viewport: x 10, y 20, 300 wide and 200 high
        // gives 10, 20, 310, 220. No destination area is given, so those pixels are stretched over
        // the whole destination.
        const gfx::Rect area{static_cast<std::int32_t>(viewport.x), static_cast<std::int32_t>(viewport.y),
                             static_cast<std::int32_t>(viewport.x + viewport.width),
                             static_cast<std::int32_t>(viewport.y + viewport.height)};
        copied = gfx::Succeeded(device->StretchRect(source, &area, destination, nullptr, gfx::TEXF_LINEAR));
    }
    if (source) source->Release();
    if (destination) destination->Release();
    return copied;
}

bool CRenderTarget::CopyToLastFrameTexture(std::uint32_t face) {
    // Having no such texture counts as success, not as a failed copy.
    if (!(flags_ & target::LAST_FRAME)) return true;
    gfx::ISurface* const destination = (flags_ & target::CUBE) ? FaceLevelZero(GetLastFrameCubeTexture(), face)
                                                               : LevelZero(GetLastFrameTexture());
    return CopyTo(face, destination);
}

bool CRenderTarget::CopyToCurFrameTexture(std::uint32_t face) {
    if (!(flags_ & target::CUR_FRAME) || !GetCurFrameTexture()) return true;
    // The face chooses only the source; the destination is a plain texture.
    return CopyTo(face, LevelZero(GetCurFrameTexture()));
}

// The target holds its own references until the surfaces are replaced or cleared. Null is accepted
// for either one.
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

// Touching both singletons makes them complete before this manager is. Statics are destroyed in
// reverse order, so targets still held at exit can give back their sets and unlink their records.
CRenderTargetMgr::CRenderTargetMgr() {
    CDefaultPoolList::Get();
    CRenderSurfaceSetMgr::Get();
}

CRenderTargetMgr& CRenderTargetMgr::Get() {
    static CRenderTargetMgr manager;
    return manager;
}

bool CRenderTargetMgr::CreateTarget(CD3DDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                                    CRenderTarget** target) {
    if (!target) return false;
    // Tested before the caller's old target is released: an unsupported float request leaves that
    // pointer as it was, while the failures further down leave it null.
    if ((flags & target::FLOAT) && (!device || !device->SupportsFloatTargets())) return false;
    if (*target) (*target)->Release();
    *target = nullptr;
    if (!device) return false;
    QVOwned<CRenderTarget> made = qv_MakeOwned<CRenderTarget>();
    if (!made) return false;
    // Managed resources leave video memory first, giving the default-pool surfaces more room; the
    // runtime loads them again when they are used.
    if (gfx::IDevice* const gfxDevice = device->GetDevice()) gfxDevice->EvictManagedResources();
    if (!made->Create(*device, width, height, flags)) return false;
    // This use is the caller's; ownership moves to the list below. The raw pointer is taken before
    // the move, which empties made.
    made->AddRef();
    *target = made.get();
    targets_.push_back(std::move(made));
    return true;
}

// The pointer is only compared until it is found, so one the manager does not hold is ignored
// without being read.
void CRenderTargetMgr::Remove(CRenderTarget* target) {
    const auto found = std::find_if(targets_.begin(), targets_.end(),
                                    [target](const QVOwned<CRenderTarget>& held) { return held.get() == target; });
    if (found == targets_.end()) return;
    target->Clear();
    targets_.erase(found);
}

// References to the device's own surfaces would make a Direct3D 9 reset fail. The lent surfaces
// have to be set again afterwards.
void CRenderTargetMgr::LostDevice() {
    for (const QVOwned<CRenderTarget>& target : targets_) target->ClearScreenSurfaces();
}

// Nothing is made again here: textures return through the default-pool list, and any surfaces lent
// in between are dropped.
void CRenderTargetMgr::ResetDevice() { LostDevice(); }

void CRenderTargetMgr::Term() {
    for (const QVOwned<CRenderTarget>& target : targets_) target->Clear();
    targets_.clear();
}
