/*
 * Draws custom geometry from a bound declaration, index buffer and two vertex streams, which are
 * handed to the device just before a draw and taken off again after it. Geometry made on the fly
 * goes through the rings: a lock reserves room and moves the write position, the matching unlock
 * binds that ring, and the draw starts at the first vertex or index the lock returned.
 * CreateBuffers must have succeeded before a lock, and ReleaseBuffers has to run before a device
 * reset. Clip planes take a separate path, converted between world and clip space with the view
 * given to SetCurrentObject.
 */
#include "render/custom/custom_render_device.h"

#include <algorithm>

#include "platform/gfx/gfx_effect.h"
#include "platform/gfx/gfx_owned.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/device/d3d_device.h"
#include "render/scene/scene_math.h"
#include "render/scene/view_params.h"

namespace {

constexpr QVResult kDeviceFailed = 1;

// Asked anew at each use and may be null, so callers test it first.
gfx::IDevice* Device() { return r_GetDevice().GetDevice(); }

gfx::Matrix DeviceMatrix(const QVMatrix& m) {
    gfx::Matrix out;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) out.m[row][col] = m.At(row, col);
    }
    return out;
}

// The lowest `count` bits, for the clip-plane enable state.
std::uint32_t LowBits(std::uint32_t count) { return count >= 32 ? ~0u : (1u << count) - 1; }

// What a short ring grants: whole granules, never below the minimum. A
// granularity of 0 counts as 1; a wanted count below the minimum is raised.
std::uint32_t Grant(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity, std::uint32_t available) {
    const std::uint32_t g = granularity == 0 ? 1 : granularity;
    std::uint32_t count = std::max(wanted, minimum);
    // With a minimum of 4, 100 wanted, a granularity of 8 and 50 available, 50 is cut to 48. The
    // caller must already know that the minimum fits, because it is granted even when it exceeds
    // what is available.
    if (available < count) count = std::max(available - available % g, minimum);
    return count;
}

}  // namespace

// Leftover vertices are dropped: 8 in a triangle list make 2 triangles, 5 in a strip make 3. The
// test for fewer than 3 keeps the unsigned subtraction from wrapping.
std::uint32_t r_CustomPrimitiveCount(std::uint32_t type, std::uint32_t count) {
    switch (type) {
        case QVPRIM_POINTLIST: return count;
        case QVPRIM_LINELIST: return count / 2;
        case QVPRIM_TRIANGLELIST: return count / 3;
        case QVPRIM_TRIANGLESTRIP:
        case QVPRIM_TRIANGLEFAN: return count < 3 ? 0 : count - 2;
        default: return 0;
    }
}

gfx::PrimitiveType r_CustomPrimitiveType(std::uint32_t type) {
    switch (type) {
        case QVPRIM_POINTLIST: return gfx::PT_POINTLIST;
        case QVPRIM_LINELIST: return gfx::PT_LINELIST;
        case QVPRIM_TRIANGLESTRIP: return gfx::PT_TRIANGLESTRIP;
        case QVPRIM_TRIANGLEFAN: return gfx::PT_TRIANGLEFAN;
        default: return gfx::PT_TRIANGLELIST;
    }
}

CCustomRenderDevice& CCustomRenderDevice::Instance() {
    static CCustomRenderDevice device;
    return device;
}

// The shutdown has released everything; the device layer may be gone by now.
CCustomRenderDevice::~CCustomRenderDevice() = default;

QVResult CCustomRenderDevice::SetVertexDeclaration(CVertexDecl* declaration) {
    gfx::Rebind(declaration_, declaration);
    return QV_OK;
}

QVResult CCustomRenderDevice::SetIndexBuffer(gfx::IIndexBuffer* buffer) {
    gfx::Rebind(indices_, buffer);
    return QV_OK;
}

QVResult CCustomRenderDevice::UseQuadIndices() { return SetIndexBuffer(quadIndices_.Get()); }

QVResult CCustomRenderDevice::SetVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t stream) {
    // Only streams 0 and 1 exist; a higher number would index past the array.
    if (stream > 1) return QV_INVALIDPARAMS;
    gfx::Rebind(streams_[stream], buffer);
    return QV_OK;
}

QVResult CCustomRenderDevice::LockIndices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity,
                                          std::uint32_t* count, std::uint32_t* firstIndex, std::uint16_t** data) {
    if (count) *count = 0;
    if (data) *data = nullptr;
    // A minimum of 0 would lock no bytes, which the device reads as all.
    if (!count || !firstIndex || !data || minimum == 0 || minimum > kIndexRingIndices) return QV_INVALIDPARAMS;
    // The quad indices stand for the whole set here, since CreateBuffers leaves either every
    // buffer or none.
    if (!HasBuffers()) return QV_NOTINITIALIZED;
    // One index lock may be open at a time; UnlockIndices relies on this to find the locked ring
    // by its number.
    if (indicesLocked_) return QV_INVALIDPARAMS;
    std::uint32_t flags = gfx::lock::NOOVERWRITE;
    // Written as a subtraction from the capacity so that nothing can overflow. With a minimum of
    // 6, position 65530 still fits and 65531 moves to the next ring.
    if (kIndexRingIndices - minimum < indexPos_) {
        indexRing_ = (indexRing_ + 1) % kIndexRingCount;
        indexPos_ = 0;
        flags = gfx::lock::DISCARD;
    }
    const std::uint32_t granted = Grant(minimum, wanted, granularity, kIndexRingIndices - indexPos_);
    void* locked = nullptr;
    // Positions and counts are in indices while the device wants bytes, hence the factor of 2 for
    // 16-bit indices.
    if (gfx::Failed(indexRings_[indexRing_]->Lock(indexPos_ * 2, granted * 2, &locked, flags)) || !locked) {
        return kDeviceFailed;
    }
    indicesLocked_ = true;
    *count = granted;
    *firstIndex = indexPos_;
    *data = static_cast<std::uint16_t*>(locked);
    // Moved only after a successful lock, so the next lock starts behind this range and
    // NOOVERWRITE keeps its promise not to touch data a pending draw may read.
    indexPos_ += granted;
    return QV_OK;
}

QVResult CCustomRenderDevice::UnlockIndices() {
    if (!indicesLocked_) return QV_INVALIDPARAMS;
    // Cleared before the device is asked, so a failed unlock does not block later locks.
    indicesLocked_ = false;
    gfx::IIndexBuffer* const ring = indexRings_[indexRing_].Get();
    if (gfx::Failed(ring->Unlock())) return kDeviceFailed;
    // The ring becomes the bound index buffer, ready for RenderIndexed with the first index that
    // LockIndices returned.
    return SetIndexBuffer(ring);
}

QVResult CCustomRenderDevice::LockVertices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity,
                                           QVVertexLock* lock) {
    if (!lock) return QV_INVALIDPARAMS;
    *lock = QVVertexLock{};
    if (!declaration_ || !HasBuffers()) return QV_NOTINITIALIZED;
    if (lockedVertices_) return QV_INVALIDPARAMS;
    const std::uint64_t stride = declaration_->GetStride(0);
    // The 64-bit product of two 32-bit values cannot overflow. It is 0 if either the stride or the
    // minimum is 0, and the test below must come before the division by the stride.
    const std::uint64_t needed = stride * minimum;
    if (needed == 0) return QV_INVALIDPARAMS;
    // The part of a ring that holds whole vertices when counted from its start: a stride of 24
    // leaves 8 of the 524288 bytes over, so 524280 are usable.
    const std::uint64_t usable = kVertexRingBytes - kVertexRingBytes % stride;
    if (needed > usable) return QV_INVALIDPARAMS;
    std::uint32_t flags = gfx::lock::NOOVERWRITE;
    // Rounds up to a whole vertex, because the previous lock may have used another stride. At byte
    // 100 with a stride of 24 this gives vertex 5, at byte 120.
    std::uint64_t first = (vertexPos_ + stride - 1) / stride;
    // The right-hand limit is a multiple of the stride, so a position that passes still fits the
    // minimum after rounding up.
    if (usable - needed < vertexPos_) {
        vertexRing_ = (vertexRing_ + 1) % kVertexRingCount;
        vertexPos_ = 0;
        first = 0;
        flags = gfx::lock::DISCARD;
    }
    const auto available = static_cast<std::uint32_t>((kVertexRingBytes - first * stride) / stride);
    const std::uint32_t granted = Grant(minimum, wanted, granularity, available);
    gfx::IVertexBuffer* const ring = vertexRings_[vertexRing_].Get();
    void* locked = nullptr;
    const auto offset = static_cast<std::uint32_t>(first * stride);
    const auto bytes = static_cast<std::uint32_t>(granted * stride);
    if (gfx::Failed(ring->Lock(offset, bytes, &locked, flags)) || !locked) return kDeviceFailed;
    // Remembers the ring itself, which both marks the lock as open and lets UnlockVertices check
    // that it is given the matching lock.
    lockedVertices_ = ring;
    vertexPos_ = offset + bytes;
    *lock = QVVertexLock{granted, static_cast<std::uint32_t>(first), locked, static_cast<std::uint32_t>(stride), ring};
    return QV_OK;
}

QVResult CCustomRenderDevice::UnlockVertices(QVVertexLock* lock) {
    if (!lock || !lockedVertices_ || lock->buffer != lockedVertices_) return QV_INVALIDPARAMS;
    gfx::IVertexBuffer* const ring = std::exchange(lockedVertices_, nullptr);
    if (gfx::Failed(ring->Unlock())) return kDeviceFailed;
    // Binds the ring to stream 0 from its first byte, so draws must pass the first vertex from the
    // lock as their first or base vertex.
    return SetVertexBuffer(ring, 0);
}

QVResult CCustomRenderDevice::SetClipPlanes(const QVPlane* planes, std::uint32_t count) {
    gfx::IDevice* const device = Device();
    if (!device) return QV_OK;
    if (!planes || count == 0) {
        device->SetRenderState(gfx::RS_CLIPPLANEENABLE, 0);
        return QV_OK;
    }
    // Planes in an unknown space would clip the wrong place: none is enabled.
    if (!view_) {
        device->SetRenderState(gfx::RS_CLIPPLANEENABLE, 0);
        return QV_NOTINITIALIZED;
    }
    QVMatrix toWorld = view_->worldToClip;
    // Points go to clip space by the matrix, but plane equations go by its inverse. A matrix
    // without one leaves no plane enabled.
    if (!r_InvertMatrix4x4(toWorld)) {
        device->SetRenderState(gfx::RS_CLIPPLANEENABLE, 0);
        return kDeviceFailed;
    }
    const gfx::Matrix matrix = DeviceMatrix(toWorld);
    // Planes beyond the eighth are dropped without an error.
    count = std::min(count, kMaxCustomClipPlanes);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The device's plane equation adds its last term, whereas the distance here is subtracted,
        // so the sign flips: a distance of 10 becomes -10.
        const gfx::Plane world{planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, -planes[i].dist};
        gfx::Plane clip;
        gfx::PlaneTransform(&clip, &world, &matrix);
        const float values[4] = {clip.a, clip.b, clip.c, clip.d};
        device->SetClipPlane(i, values);
    }
    // Replaces the whole mask after the planes are set: 3 planes give 7, which also turns off
    // higher planes left from an earlier call.
    device->SetRenderState(gfx::RS_CLIPPLANEENABLE, LowBits(count));
    return QV_OK;
}

// On entry the count is the room in the array, on return the number of enabled planes, which can
// be larger: with room for 2 and 5 enabled, at most 2 are written and 5 is returned. A null array
// just asks for the number.
QVResult CCustomRenderDevice::GetClipPlanes(QVPlane* planes, std::uint32_t* count) {
    if (!count) return QV_INVALIDPARAMS;
    gfx::IDevice* const device = Device();
    if (!device) {
        *count = 0;
        return QV_OK;
    }
    std::uint32_t enabledBits = 0;
    device->GetRenderState(gfx::RS_CLIPPLANEENABLE, &enabledBits);
    const std::uint32_t room = planes ? *count : 0;
    // Planes return to world space by the forward matrix, the reverse of SetClipPlanes. Without a
    // view the zero matrix is never used, as the loop then only counts.
    const gfx::Matrix matrix = view_ ? DeviceMatrix(view_->worldToClip) : gfx::Matrix{};
    std::uint32_t enabled = 0, written = 0;
    for (std::uint32_t i = 0; i < 32; ++i) {
        if ((enabledBits & (1u << i)) == 0) continue;
        ++enabled;
        if (written >= room || !view_) continue;
        float values[4] = {};
        if (gfx::Failed(device->GetClipPlane(i, values))) continue;
        const gfx::Plane clip{values[0], values[1], values[2], values[3]};
        gfx::Plane world;
        gfx::PlaneTransform(&world, &clip, &matrix);
        planes[written++] = QVPlane{QVVector(world.a, world.b, world.c), -world.d};
    }
    *count = enabled;
    return QV_OK;
}

// Reads strides from the declaration, so both draws check that one is set before calling this.
void CCustomRenderDevice::BindStreams(gfx::IDevice& device) {
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
        if (streams_[stream]) device.SetStreamSource(stream, streams_[stream], 0, declaration_->GetStride(stream));
    }
}

void CCustomRenderDevice::UnbindStreams(gfx::IDevice& device) {
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
        if (streams_[stream]) device.SetStreamSource(stream, nullptr, 0, 0);
    }
}

QVResult CCustomRenderDevice::Render(std::uint32_t type, std::uint32_t firstVertex, std::uint32_t vertexCount) {
    gfx::IDevice* const device = Device();
    if (!declaration_ || !device) return QV_NOTINITIALIZED;
    // Fails before any stream is bound, so there is nothing to undo.
    if (gfx::Failed(device->SetVertexDeclaration(declaration_->GetDeclaration()))) return kDeviceFailed;
    BindStreams(*device);
    const gfx::Result drawn =
        device->DrawPrimitive(r_CustomPrimitiveType(type), firstVertex, r_CustomPrimitiveCount(type, vertexCount));
    // Runs whether or not the draw succeeded, which is why its result is kept until afterwards.
    UnbindStreams(*device);
    return gfx::Failed(drawn) ? kDeviceFailed : QV_OK;
}

QVResult CCustomRenderDevice::RenderIndexed(std::uint32_t type, std::uint32_t firstIndex, std::uint32_t indexCount,
                                            std::uint32_t baseVertex, std::uint32_t minIndex,
                                            std::uint32_t endVertex) {
    gfx::IDevice* const device = Device();
    if (!declaration_ || !indices_ || !device) return QV_NOTINITIALIZED;
    // The vertex range would wrap to some four billion vertices.
    if (endVertex < minIndex) return QV_INVALIDPARAMS;
    if (gfx::Failed(device->SetVertexDeclaration(declaration_->GetDeclaration()))) return kDeviceFailed;
    if (gfx::Failed(device->SetIndices(indices_))) return kDeviceFailed;
    BindStreams(*device);
    // The end vertex is exclusive: a range from 10 to 14 covers 4 vertices. The device adds the
    // base vertex to each index, so indices can count from 0 wherever the lock landed in the ring.
    const gfx::Result drawn = device->DrawIndexedPrimitive(
        r_CustomPrimitiveType(type), static_cast<std::int32_t>(baseVertex), minIndex, endVertex - minIndex,
        firstIndex, r_CustomPrimitiveCount(type, indexCount));
    UnbindStreams(*device);
    device->SetIndices(nullptr);
    return gfx::Failed(drawn) ? kDeviceFailed : QV_OK;
}

void CCustomRenderDevice::ReleaseBindings() {
    SetVertexDeclaration(nullptr);
    SetIndexBuffer(nullptr);
    SetVertexBuffer(nullptr, 0);
    SetVertexBuffer(nullptr, 1);
}

// Putting both positions at the end makes the next lock of each kind fail its room test, so it
// moves on and discards. No device call is needed here.
void CCustomRenderDevice::NewFrame() {
    ++frame_;
    vertexPos_ = kVertexRingBytes;
    indexPos_ = kIndexRingIndices;
}

bool CCustomRenderDevice::FillQuadIndices() {
    void* locked = nullptr;
    // Each quad takes 6 indices of 2 bytes, hence 12.
    if (gfx::Failed(quadIndices_->Lock(0, kQuadCount * 12, &locked, 0)) || !locked) return false;
    auto* const indices = static_cast<std::uint16_t*>(locked);
    for (std::uint32_t quad = 0; quad < kQuadCount; ++quad) {
        // Quad 1 starts at vertex 4 and gets 4, 6, 7, 4, 5, 6: two triangles sharing the diagonal.
        // The last of the 4096 quads ends at vertex 16383, well within 16 bits.
        const auto a = static_cast<std::uint16_t>(quad * 4);
        std::uint16_t* const out = indices + quad * 6;
        out[0] = a;
        out[1] = static_cast<std::uint16_t>(a + 2);
        out[2] = static_cast<std::uint16_t>(a + 3);
        out[3] = a;
        out[4] = static_cast<std::uint16_t>(a + 1);
        out[5] = static_cast<std::uint16_t>(a + 2);
    }
    return gfx::Succeeded(quadIndices_->Unlock());
}

bool CCustomRenderDevice::CreateBuffers() {
    ReleaseBuffers();
    gfx::IDevice* const device = Device();
    if (!device) return false;
    // The discard and no-overwrite locks of the rings are meant for dynamic buffers.
    constexpr std::uint32_t kDynamic = gfx::usage::DYNAMIC | gfx::usage::WRITEONLY;
    bool made = true;
    for (QVRef<gfx::IVertexBuffer>& ring : vertexRings_) {
        gfx::IVertexBuffer* buffer = nullptr;
        // After the first failure the remaining creations are skipped and their rings take null;
        // the check at the end then releases those already made.
        made = made && gfx::Succeeded(device->CreateVertexBuffer(kVertexRingBytes, kDynamic, 0, gfx::POOL_DEFAULT, &buffer));
        ring = QVRef<gfx::IVertexBuffer>::Adopt(buffer);
    }
    for (QVRef<gfx::IIndexBuffer>& ring : indexRings_) {
        gfx::IIndexBuffer* buffer = nullptr;
        made = made && gfx::Succeeded(device->CreateIndexBuffer(kIndexRingIndices * 2, kDynamic, gfx::FMT_INDEX16,
                                                                 gfx::POOL_DEFAULT, &buffer));
        ring = QVRef<gfx::IIndexBuffer>::Adopt(buffer);
    }
    gfx::IIndexBuffer* quads = nullptr;
    made = made && gfx::Succeeded(device->CreateIndexBuffer(kQuadCount * 12, gfx::usage::WRITEONLY, gfx::FMT_INDEX16,
                                                             gfx::POOL_MANAGED, &quads));
    quadIndices_ = QVRef<gfx::IIndexBuffer>::Adopt(quads);
    if (!made || !quadIndices_ || !FillQuadIndices()) {
        ReleaseBuffers();
        return false;
    }
    // Starts with full positions, so the first lock discards a ring instead of appending to one
    // never written.
    NewFrame();
    return true;
}

void CCustomRenderDevice::ReleaseBuffers() {
    // Bindings may hold rings, and default-pool objects must be gone before a reset.
    ReleaseBindings();
    // A lock still open is forgotten, and a later unlock of it is refused instead of reaching a
    // released ring.
    lockedVertices_ = nullptr;
    indicesLocked_ = false;
    for (QVRef<gfx::IVertexBuffer>& ring : vertexRings_) ring.Reset();
    for (QVRef<gfx::IIndexBuffer>& ring : indexRings_) ring.Reset();
    // From here HasBuffers is false and both locks answer QV_NOTINITIALIZED.
    quadIndices_.Reset();
    vertexRing_ = vertexPos_ = 0;
    indexRing_ = indexPos_ = 0;
}
