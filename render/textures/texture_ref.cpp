/*
 * Keeps a kind beside an untyped object pointer and turns the pair into the device texture to
 * bind. Load and the setters drop the old object and store the new one through Hold; Release and
 * GetTexture then switch on the kind to cast the pointer back. Those casts are right only while
 * both fields change together. References taken from the pool go back through r_GiveTextureRef.
 */
#include "render/textures/texture_ref.h"

#include <cmath>

#include "core/memory/object_pool.h"
#include "files/resources/resource_mgr.h"
#include "render/targets/render_target.h"
#include "render/textures/render_context.h"
#include "render/textures/render_target_texture.h"
#include "render/textures/texture_resource_type.h"
#include "render/textures/texture_sources.h"
#include "render/video/video_texture.h"
#include "render/video/video_texture_mgr.h"

namespace {

inline constexpr std::uint32_t kTextureRefsPerBlock = 64;

CObjectPool<CTextureRef>& Pool() {
    static CObjectPool<CTextureRef> pool(kTextureRefsPerBlock);
    return pool;
}

// A target drawing into itself samples what it drew last frame.
gfx::IBaseTexture* TargetTexture(const CRenderTarget* target, const CRenderContext* context) {
    if (!target) return nullptr;
    const bool cube = (target->GetFlags() & target::CUBE) != 0;
    // The context is optional: without one, the target's current texture is used.
    if (context && context->target == target) {
        return cube ? static_cast<gfx::IBaseTexture*>(target->GetLastFrameCubeTexture()) : target->GetLastFrameTexture();
    }
    return cube ? static_cast<gfx::IBaseTexture*>(target->GetCubeTexture()) : target->GetTexture();
}

}  // namespace

void CTextureRef::Clear() {
    kind_ = texref::NONE;
    object_ = nullptr;
}

// Only the kind tells what the pointer is, so each case gives it up in that type's own way.
// Clearing afterwards makes a second call harmless, since it finds NONE.
void CTextureRef::Release() {
    switch (kind_) {
        case texref::RESOURCE: static_cast<CResource*>(object_)->Release(); break;
        case texref::ANIMATION: r_ReleaseTextureAnim(static_cast<CTextureAnim*>(object_)); break;
        case texref::VIDEO: static_cast<CVideoTexture*>(object_)->Release(); break;
        case texref::TARGET: static_cast<CRenderTarget*>(object_)->Release(); break;
        case texref::TARGET_HANDLE: r_ReleaseTargetTexture(static_cast<CRenderTargetTexture*>(object_)); break;
        default: break;
    }
    Clear();
}

// Takes over a reference that already exists: it adds none and does not release the old object, so
// Release has to come first. A null object stores NONE, so no other kind is ever paired with a
// null pointer and the casts by kind need no null check.
void CTextureRef::Hold(std::uint32_t kind, void* object) {
    kind_ = object ? kind : texref::NONE;
    object_ = object;
}

bool CTextureRef::Load(const char* fileName) {
    Release();
    if (!fileName || !*fileName) return false;
    if (IsFileExtension(fileName, "dds")) {
        // Has to start as null, because r_GetTextureResource releases whatever the pointer holds
        // before storing the new resource. The reference it hands over passes to Hold without
        // another AddRef.
        CResource* resource = nullptr;
        if (!r_GetTextureResource(fileName, &resource)) return false;
        Hold(texref::RESOURCE, resource);
        return true;
    }
    if (IsFileExtension(fileName, "TxAnm00")) {
        CTextureAnim* const animation = r_OpenTextureAnim(fileName);
        // A null result becomes kind NONE in Hold, so a failed open needs no branch of its own.
        Hold(texref::ANIMATION, animation);
        return animation != nullptr;
    }
    if (IsFileExtension(fileName, "bik")) {
        CVideoTexture* const video = CVideoTextureMgr::Instance().FindOrOpen(fileName, kTextureRefVideoFlags);
        Hold(texref::VIDEO, video);
        return video != nullptr;
    }
    return false;
}

void CTextureRef::SetResource(CResource* resource) {
    // The new reference is taken before the old one is dropped. If the same object is set again
    // and this is its only holder, its count goes 1, 2, 1; releasing first would take it to 0 and
    // destroy it.
    if (resource) resource->AddRef();
    Release();
    Hold(texref::RESOURCE, resource);
}

// The caller's use of the animation passes to the reference.
void CTextureRef::SetTextureAnim(CTextureAnim* animation) {
    Release();
    Hold(texref::ANIMATION, animation);
}

void CTextureRef::SetVideo(CVideoTexture* video) {
    if (video) video->AddRef();
    Release();
    Hold(texref::VIDEO, video);
}

void CTextureRef::SetRenderTarget(CRenderTarget* target) {
    if (target) target->AddRef();
    Release();
    Hold(texref::TARGET, target);
}

void CTextureRef::SetRenderTargetHandle(CRenderTargetTexture* handle) {
    if (handle) handle->AddRef();
    Release();
    Hold(texref::TARGET_HANDLE, handle);
}

CResource* CTextureRef::GetResource() const {
    if (kind_ != texref::RESOURCE) return nullptr;
    auto* const resource = static_cast<CResource*>(object_);
    // The caller must release this reference. The other getters add none, so their pointers are
    // only borrowed.
    resource->AddRef();
    return resource;
}

CTextureAnim* CTextureRef::GetTextureAnim() const {
    return kind_ == texref::ANIMATION ? static_cast<CTextureAnim*>(object_) : nullptr;
}

CVideoTexture* CTextureRef::GetVideo() const {
    return kind_ == texref::VIDEO ? static_cast<CVideoTexture*>(object_) : nullptr;
}

CRenderTarget* CTextureRef::GetRenderTarget() const {
    return kind_ == texref::TARGET ? static_cast<CRenderTarget*>(object_) : nullptr;
}

CRenderTargetTexture* CTextureRef::GetRenderTargetHandle() const {
    return kind_ == texref::TARGET_HANDLE ? static_cast<CRenderTargetTexture*>(object_) : nullptr;
}

gfx::IBaseTexture* CTextureRef::GetTexture(const CRenderContext* context, const CQVObject*) const {
    switch (kind_) {
        case texref::RESOURCE: return r_GetResourceTexture(static_cast<CResource*>(object_));
        case texref::ANIMATION: {
            // Objects carry no animation start time yet: every animation starts at 0.
            const double seconds = context ? context->frameTimeSeconds : 0.0;
            // Whole milliseconds, cut toward zero: 1.2345 seconds gives 1234.
            const double ms = std::trunc(seconds * 1000.0);
            // Converting a double that does not fit the integer type is undefined, so the value is
            // bounded first: negative times and NaN fail the comparison and give 0, and large ones
            // stop at 4294967295.
            const auto time = ms > 0 ? static_cast<std::uint32_t>(std::fmin(ms, 4294967295.0)) : 0u;
            // The animation keeps its frames: the frame's own reference goes at once.
            CResource* const frame = r_GetTextureAnimFrame(static_cast<CTextureAnim*>(object_), time);
            gfx::IBaseTexture* const texture = r_GetResourceTexture(frame);
            if (frame) frame->Release();
            return texture;
        }
        case texref::VIDEO: return static_cast<CVideoTexture*>(object_)->UseForDrawing();
        case texref::TARGET: return TargetTexture(static_cast<const CRenderTarget*>(object_), context);
        case texref::TARGET_HANDLE: {
            auto* const handle = static_cast<CRenderTargetTexture*>(object_);
            // Marked at each request, even when the target then has no texture to give.
            handle->used = 1;
            return TargetTexture(handle->target, context);
        }
        default: return nullptr;
    }
}

CTextureRef* r_TakeTextureRef() { return Pool().Make(); }

void r_GiveTextureRef(CTextureRef* ref) {
    if (!ref) return;
    // The class has no destructor that lets the held object go, so its reference would leak if the
    // record were destroyed first.
    ref->Release();
    Pool().Destroy(ref);
}

std::uint32_t r_TextureRefsInUse() { return Pool().InUse(); }
