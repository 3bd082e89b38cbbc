// The surfaces render targets of one size and class share: a depth-stencil
// surface, a copy of the current frame and a depth texture. Each slot counts
// the targets that asked for it and holds its object while that count is
// above zero; the set lives while any target uses it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "render/targets/default_pool.h"

class CD3DDevice;

namespace target {
inline constexpr std::uint32_t CUBE = 0x1;
inline constexpr std::uint32_t AUTO_MIPS = 0x2;
inline constexpr std::uint32_t DEPTH_STENCIL = 0x4;
inline constexpr std::uint32_t CUR_FRAME = 0x8;
inline constexpr std::uint32_t LAST_FRAME = 0x10;
inline constexpr std::uint32_t DEPTH_MAP = 0x20;
inline constexpr std::uint32_t SCREEN = 0x40;
inline constexpr std::uint32_t FLOAT = 0x80;
inline constexpr std::uint32_t DEPTH_TEXTURE = 0x100;
inline constexpr std::uint32_t SHADOW_BLUR = 0x200;
inline constexpr std::uint32_t SEPARATE_CLASS = 0x400;
// The flags that keep sets apart.
inline constexpr std::uint32_t SET_CLASS = SCREEN | SEPARATE_CLASS;
}  // namespace target

template <class Record>
struct SurfaceSlot {
    QVOwned<Record> object;
    std::int32_t users = 0;
};

class CRenderSurfaceSet {
public:
    CRenderSurfaceSet(std::uint32_t width, std::uint32_t height, std::uint32_t setClass)
        : width_(width), height_(height), class_(setClass) {}

    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    std::uint32_t GetClass() const { return class_; }
    std::int32_t GetUsers() const { return users_; }

    gfx::ISurface* GetDepthStencilSurface() const {
        return depthStencil_.object ? depthStencil_.object->GetSurface() : nullptr;
    }
    gfx::ITexture* GetCurFrameTexture() const { return curFrame_.object ? curFrame_.object->GetTexture() : nullptr; }
    gfx::ITexture* GetDepthTexture() const { return depthTexture_.object ? depthTexture_.object->GetTexture() : nullptr; }
    std::int32_t GetDepthStencilUsers() const { return depthStencil_.users; }

private:
    friend class CRenderSurfaceSetMgr;
    void AddUsers(std::uint32_t flags, std::int32_t delta);
    bool CreateMissing(CD3DDevice& device);
    // Objects whose slot has no user left go.
    void DropUnused();

    std::uint32_t width_, height_, class_;
    std::int32_t users_ = 0;
    SurfaceSlot<CDefaultPoolDepthSurface> depthStencil_;
    SurfaceSlot<CDefaultPoolTexture> curFrame_;
    SurfaceSlot<CDefaultPoolTexture> depthTexture_;
};

class CRenderSurfaceSetMgr {
public:
    static CRenderSurfaceSetMgr& Get();
    CRenderSurfaceSetMgr() { CDefaultPoolList::Get(); }

    // The set of this size and class with the users the flags ask for and
    // their objects; null, with the sets as they were, when an object
    // cannot be made.
    CRenderSurfaceSet* FindOrCreate(CD3DDevice& device, std::uint32_t width, std::uint32_t height, std::uint32_t flags);
    // The users the flags named go; the set goes with its last user.
    void Release(CRenderSurfaceSet* set, std::uint32_t flags);
    void Term();
    std::size_t Count() const { return sets_.size(); }

private:
    std::vector<QVOwned<CRenderSurfaceSet>> sets_;
};
