// A handle through which a material texture parameter names a render target
// (texture-reference kind 5). It keeps one reference of the target; "used"
// is set whenever a material samples the target through it and is cleared
// only by the game. The handle pool and its slots belong to the renderer
// interface.
#pragma once

#include <cstdint>

class CRenderTarget;

struct CRenderTargetTexture {
    CRenderTarget* target = nullptr;
    std::uint8_t used = 0;
    std::int32_t references = 0;

    void AddRef() { ++references; }
    // Never below zero; r_ReleaseTargetTexture frees unreferenced handles.
    void Release() {
        if (references > 0) --references;
    }
};

// Drops one reference; the last lets the target go and returns the handle to
// the renderer interface's pool.
void r_ReleaseTargetTexture(CRenderTargetTexture* handle);
