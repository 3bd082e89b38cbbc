// The device render callbacks and draw-prim draw through: 8 dynamic vertex
// rings and 4 dynamic 16-bit index rings (a lock that moves to the next
// buffer discards it, every other lock appends without overwriting, and
// every frame starts on the next buffer), the shared quad indices, the
// bindings of one draw and the user clip planes of the view being drawn.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "qv_custom_render.h"

class ViewParams;

inline constexpr std::uint32_t kVertexRingCount = 8;
inline constexpr std::uint32_t kVertexRingBytes = 0x80000;
inline constexpr std::uint32_t kIndexRingCount = 4;
inline constexpr std::uint32_t kIndexRingIndices = 0x10000;
inline constexpr std::uint32_t kQuadCount = 4096;
inline constexpr std::uint32_t kMaxCustomClipPlanes = 8;

// Primitives drawn from n vertices or indices of a game primitive type.
std::uint32_t r_CustomPrimitiveCount(std::uint32_t type, std::uint32_t count);
// The device's type; unknown types draw as a triangle list.
gfx::PrimitiveType r_CustomPrimitiveType(std::uint32_t type);

class CCustomRenderDevice final : public IQVCustomRenderDevice {
public:
    static CCustomRenderDevice& Instance();
    ~CCustomRenderDevice() override;

    QVResult SetVertexDeclaration(CVertexDecl* declaration) override;
    QVResult SetIndexBuffer(gfx::IIndexBuffer* buffer) override;
    QVResult UseQuadIndices() override;
    QVResult SetVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t stream) override;
    QVResult LockIndices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity, std::uint32_t* count,
                         std::uint32_t* firstIndex, std::uint16_t** data) override;
    QVResult UnlockIndices() override;
    QVResult LockVertices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity,
                          QVVertexLock* lock) override;
    QVResult UnlockVertices(QVVertexLock* lock) override;
    QVResult SetClipPlanes(const QVPlane* planes, std::uint32_t count) override;
    QVResult GetClipPlanes(QVPlane* planes, std::uint32_t* count) override;
    QVResult Render(std::uint32_t type, std::uint32_t firstVertex, std::uint32_t vertexCount) override;
    QVResult RenderIndexed(std::uint32_t type, std::uint32_t firstIndex, std::uint32_t indexCount,
                           std::uint32_t baseVertex, std::uint32_t minIndex, std::uint32_t endVertex) override;

    // The view whose world the clip planes are given in; null clears it.
    void SetCurrentObject(const ViewParams* view) { view_ = view; }
    void ReleaseBindings();
    void NewFrame();
    // Device restore: every ring and the quad indices, or nothing.
    bool CreateBuffers();
    void ReleaseBuffers();

    std::uint32_t GetFrame() const { return frame_; }
    bool HasBuffers() const { return quadIndices_.Get() != nullptr; }
    gfx::IIndexBuffer* GetQuadIndices() const { return quadIndices_.Get(); }

private:
    CCustomRenderDevice() = default;
    bool FillQuadIndices();
    void BindStreams(gfx::IDevice& device);
    void UnbindStreams(gfx::IDevice& device);

    CVertexDecl* declaration_ = nullptr;
    gfx::IVertexBuffer* streams_[2] = {};
    gfx::IIndexBuffer* indices_ = nullptr;

    QVRef<gfx::IVertexBuffer> vertexRings_[kVertexRingCount];
    std::uint32_t vertexRing_ = 0, vertexPos_ = 0;  // bytes
    gfx::IVertexBuffer* lockedVertices_ = nullptr;
    QVRef<gfx::IIndexBuffer> indexRings_[kIndexRingCount];
    std::uint32_t indexRing_ = 0, indexPos_ = 0;  // indices
    bool indicesLocked_ = false;
    QVRef<gfx::IIndexBuffer> quadIndices_;
    std::uint32_t frame_ = 0;
    const ViewParams* view_ = nullptr;
};
