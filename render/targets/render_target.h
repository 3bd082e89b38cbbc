// Render targets as far as the device needs them: the default target that
// wraps the screen. Targets with textures, surface sets and the default-pool
// surface list are not built yet, so CreateTarget makes screen wrappers only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "qv_ref_counted.h"

namespace gfx {
class IDevice;
class ISurface;
}  // namespace gfx

namespace target {
inline constexpr std::uint32_t CUBE = 0x1;
inline constexpr std::uint32_t DEPTH_STENCIL = 0x4;
inline constexpr std::uint32_t SCREEN = 0x40;
inline constexpr std::uint32_t DEPTH_TEXTURE = 0x100;
inline constexpr std::uint32_t SHADOW_BLUR = 0x200;
}  // namespace target

class CRenderTarget final : public CRefCounted {
public:
    // False for a zero size and for every kind but the screen wrapper.
    bool Create(gfx::IDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t flags);
    void Clear();
    // At the last reference the manager removes the target.
    void Free() override;

    std::uint32_t GetFlags() const { return flags_; }
    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }

    // The default target only: false without the screen flag. Each surface
    // is held with a reference of its own.
    bool SetScreenSurfaces(gfx::ISurface* colour, gfx::ISurface* depth);
    void ClearScreenSurfaces();
    gfx::ISurface* GetScreenColour() const { return screenColour_; }

private:
    std::uint32_t flags_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    gfx::ISurface* screenColour_ = nullptr;
    gfx::ISurface* screenDepth_ = nullptr;
};

class CRenderTargetMgr {
public:
    static CRenderTargetMgr& Get();

    // Releases what the out parameter holds, then makes a target; the out
    // parameter receives it with one reference (the manager holds none).
    bool CreateTarget(gfx::IDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t flags,
                      CRenderTarget** target);
    void Remove(CRenderTarget* target);
    // Every target lets its screen surfaces go (lost device, reset).
    void LostDevice();
    void ResetDevice();
    std::size_t Count() const { return targets_.size(); }

private:
    std::vector<QVOwned<CRenderTarget>> targets_;
};
