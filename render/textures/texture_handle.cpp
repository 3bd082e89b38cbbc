/*
 * Lends out pooled texture handles, each owning one device texture that SetImage replaces and Free
 * returns to the texture pool.
 */
#include "render/textures/texture_handle.h"

namespace {

inline constexpr std::uint32_t kHandlesPerBlock = 64;

CObjectPool<CTextureHandle>& Handles() {
    static CObjectPool<CTextureHandle> pool(kHandlesPerBlock);
    return pool;
}

std::uint32_t g_limit = 0;

}  // namespace

CTextureHandle* CTextureHandle::Alloc() {
    if (g_limit != 0 && Handles().InUse() >= g_limit) return nullptr;
    CTextureHandle* const handle = Handles().Make();
    if (handle) handle->AddRef();
    return handle;
}

std::uint32_t CTextureHandle::InUse() { return Handles().InUse(); }

void CTextureHandle::SetLimit(std::uint32_t limit) { g_limit = limit; }

bool CTextureHandle::SetImage(const CTextureImage& image) {
    // The old texture goes first, so a failed creation leaves the handle empty.
    CTexturePool::Instance().Free(texture_);
    texture_ = CTexturePool::Instance().CreateFromImage(image);
    return texture_ != nullptr;
}

void CTextureHandle::Free() {
    CTexturePool::Instance().Free(texture_);
    texture_ = nullptr;
    // Destroy ends this object, so no member may be touched after it.
    Handles().Destroy(this);
}
