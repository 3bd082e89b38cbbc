#include "render/textures/texture_ref.h"

#include "core/memory/object_pool.h"
#include "render/targets/render_target.h"

namespace {

inline constexpr std::uint32_t kTextureRefsPerBlock = 64;

CObjectPool<CTextureRef>& Pool() {
    static CObjectPool<CTextureRef> pool(kTextureRefsPerBlock);
    return pool;
}

}  // namespace

void CTextureRef::Clear() {
    kind_ = texref::NONE;
    object_ = nullptr;
}

// Only render targets can be held so far; the other kinds come with the
// textures, animations and videos they name.
void CTextureRef::Release() {
    if (kind_ == texref::TARGET && object_) static_cast<CRenderTarget*>(object_)->Release();
    Clear();
}

void CTextureRef::SetRenderTarget(CRenderTarget* target) {
    if (target) target->AddRef();
    Release();
    if (!target) return;
    kind_ = texref::TARGET;
    object_ = target;
}

CRenderTarget* CTextureRef::GetRenderTarget() const {
    return kind_ == texref::TARGET ? static_cast<CRenderTarget*>(object_) : nullptr;
}

gfx::IBaseTexture* CTextureRef::GetTexture(const CRenderContext*, const CQVObject*) const {
    const CRenderTarget* const target = GetRenderTarget();
    if (!target) return nullptr;
    if (target->GetFlags() & target::CUBE) return target->GetCubeTexture();
    return target->GetTexture();
}

CTextureRef* r_TakeTextureRef() { return Pool().Make(); }

void r_GiveTextureRef(CTextureRef* ref) {
    if (!ref) return;
    ref->Release();
    Pool().Destroy(ref);
}

std::uint32_t r_TextureRefsInUse() { return Pool().InUse(); }
