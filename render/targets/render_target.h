// Render targets: an off-screen texture (2D or cube) the scene or draw-prim
// draws into and a material samples afterwards, or the device's own screen
// (the default target, flag 0x40). Targets of one size and class share their
// extra surfaces through a surface set; every device object they own is a
// record of the default-pool surface list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "qv_ref_counted.h"
#include "render/targets/default_pool.h"
#include "render/targets/surface_set.h"

class CD3DDevice;

class CRenderTarget final : public CRefCounted {
public:
    CRenderTarget() = default;
    ~CRenderTarget() { Clear(); }
    bool Create(CD3DDevice& device, std::uint32_t width, std::uint32_t height, std::uint32_t flags);
    // Lets go of the set's users, the own textures and the screen surfaces.
    void Clear();
    // At the last reference the manager removes the target.
    void Free() override;

    std::uint32_t GetFlags() const { return flags_; }
    // The surface set's size; 0 without a set.
    std::uint32_t GetWidth() const { return set_ ? set_->GetWidth() : 0; }
    std::uint32_t GetHeight() const { return set_ ? set_->GetHeight() : 0; }
    CRenderSurfaceSet* GetSurfaceSet() const { return set_; }

    // The surface drawn into at the face, with a reference; what the out
    // parameter held is released first. False when there is none.
    bool GetSurface(std::uint32_t face, gfx::ISurface** surface) const;
    // Render target 0 and the depth-stencil surface that goes with it.
    bool Bind(std::uint32_t face);
    // The current viewport of the face onto the whole last-frame or
    // current-frame texture; true with nothing done when there is none.
    bool CopyToLastFrameTexture(std::uint32_t face);
    bool CopyToCurFrameTexture(std::uint32_t face);
    // The frame texture parameters from this target (null where it has none).
    void BindShaderParams() const;

    gfx::ITexture* GetTexture() const { return texture_ ? texture_->GetTexture() : nullptr; }
    gfx::ICubeTexture* GetCubeTexture() const { return cubeTexture_ ? cubeTexture_->GetTexture() : nullptr; }
    gfx::ITexture* GetLastFrameTexture() const { return lastFrame_ ? lastFrame_->GetTexture() : nullptr; }
    gfx::ICubeTexture* GetLastFrameCubeTexture() const { return lastFrameCube_ ? lastFrameCube_->GetTexture() : nullptr; }
    gfx::ITexture* GetCurFrameTexture() const { return set_ ? set_->GetCurFrameTexture() : nullptr; }
    gfx::ISurface* GetDepthSurface() const { return set_ ? set_->GetDepthStencilSurface() : nullptr; }
    gfx::ITexture* GetDepthTexture() const { return set_ ? set_->GetDepthTexture() : nullptr; }

    // The default target only: false without the screen flag. Each surface
    // is held with a reference of its own.
    bool SetScreenSurfaces(gfx::ISurface* colour, gfx::ISurface* depth);
    void ClearScreenSurfaces();
    gfx::ISurface* GetScreenColour() const { return screenColour_; }
    gfx::ISurface* GetScreenDepth() const { return screenDepth_; }

private:
    bool CopyTo(std::uint32_t face, gfx::ISurface* destination);
    bool MakeTextures(CD3DDevice& device, std::uint32_t width, std::uint32_t height);

    std::uint32_t flags_ = 0;
    CD3DDevice* device_ = nullptr;
    QVOwned<CDefaultPoolTexture> texture_;
    QVOwned<CDefaultPoolCubeTexture> cubeTexture_;
    QVOwned<CDefaultPoolTexture> lastFrame_;
    QVOwned<CDefaultPoolCubeTexture> lastFrameCube_;
    gfx::ISurface* screenColour_ = nullptr;
    gfx::ISurface* screenDepth_ = nullptr;
    CRenderSurfaceSet* set_ = nullptr;
};

// The largest side a target may have: its records keep sides in 15 bits.
inline constexpr std::uint32_t kMaxRenderTargetSide = 0x7FFF;

class CRenderTargetMgr {
public:
    static CRenderTargetMgr& Get();
    // The targets' sets and surfaces are kept by managers that must outlive
    // this one.
    CRenderTargetMgr();

    // Releases what the out parameter holds, then makes a target; the out
    // parameter receives it with one reference (the manager holds none).
    // With flag 0x80 on a device without float targets it fails first,
    // leaving the out parameter as it was.
    bool CreateTarget(CD3DDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                      CRenderTarget** target);
    void Remove(CRenderTarget* target);
    // Every target lets its screen surfaces go (lost device, reset).
    void LostDevice();
    void ResetDevice();
    void Term();
    std::size_t Count() const { return targets_.size(); }

private:
    std::vector<QVOwned<CRenderTarget>> targets_;
};
