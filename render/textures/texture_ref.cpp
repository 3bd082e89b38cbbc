#include "render/textures/texture_ref.h"

#include "core/memory/object_pool.h"

namespace {

inline constexpr std::uint32_t kTextureRefsPerBlock = 64;

CObjectPool<CTextureRef>& Pool() {
    static CObjectPool<CTextureRef> pool(kTextureRefsPerBlock);
    return pool;
}

}  // namespace

void CTextureRef::Clear() {
    // No kind owns an object yet, so there is nothing to release.
    kind_ = 0;
    object_ = nullptr;
}

CTextureRef* r_TakeTextureRef() { return Pool().Make(); }

void r_GiveTextureRef(CTextureRef* ref) {
    if (!ref) return;
    ref->Clear();
    Pool().Destroy(ref);
}

std::uint32_t r_TextureRefsInUse() { return Pool().InUse(); }
