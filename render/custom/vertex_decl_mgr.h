// The vertex declarations the game and draw-prim make: byte-equal element
// lists share one, and none is destroyed before the manager's Term (a count
// of 0 only marks it unused; callers may still hold the handle).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "qv_custom_render.h"
#include "qv_ref_counted.h"

inline constexpr std::uint32_t kMaxGameVertexElements = 64;
inline constexpr std::uint32_t kGameVertexStreams = 2;

class CVertexDecl final : public CRefCounted {
public:
    CVertexDecl(const QVVertexElement* elements, std::uint32_t count);
    // Kept until the manager's Term.
    void Free() override {}

    std::uint32_t GetElementCount() const { return static_cast<std::uint32_t>(elements_.size()); }
    const QVVertexElement* GetElements() const { return elements_.data(); }
    // 0 for a stream above the highest used.
    std::uint32_t GetStride(std::uint32_t stream) const;
    std::uint32_t GetHighestStream() const { return highestStream_; }
    gfx::IVertexDeclaration* GetDeclaration() const { return declaration_.Get(); }
    bool Matches(const QVVertexElement* elements, std::uint32_t count) const;

    // The device's elements in the given order, end marker last.
    std::vector<gfx::VertexElement> DeviceElements() const;
    bool Create(gfx::IDevice& device);

private:
    std::vector<QVVertexElement> elements_;
    std::uint32_t strides_[kGameVertexStreams] = {};
    std::uint32_t highestStream_ = 0;
    QVRef<gfx::IVertexDeclaration> declaration_;
};

// The device layer's type and usage of a game element, and its size.
gfx::DeclType r_DeclTypeOf(std::uint32_t gameType);
gfx::DeclUsage r_DeclUsageOf(std::uint32_t gameUsage);
std::uint32_t r_GameElementSize(std::uint32_t gameType);

class CVertexDeclMgr {
public:
    static CVertexDeclMgr& Instance();
    CVertexDeclMgr();

    // With one reference added; null when refused (64 or more elements, a
    // stream above 1, no device) or when the device cannot make it.
    CVertexDecl* FindOrCreate(std::uint32_t count, const QVVertexElement* elements);
    std::size_t GetCount() const { return decls_.size(); }
    void Term();

private:
    std::vector<std::unique_ptr<CVertexDecl>> decls_;
};
