/*
 * Gives callers one object through which they configure custom-render objects and manage the
 * declarations and static buffers these draw with. Object calls first pass through AsCustom, then
 * store into or read from the object. Buffer calls share a few templates that check the handle,
 * turn element counts into byte ranges and map device failures to one result. Handles are
 * reference counted: what a create call or GetMaterial returns has to be released by the caller,
 * and a lock has to be followed by its unlock before the data is drawn.
 */
#include "render/custom/custom_render_interface.h"

#include <limits>

#include "core/errors/error_report.h"
#include "objects/kinds/custom_render_object.h"
#include "platform/gfx/gfx_device.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/device/d3d_device.h"
#include "render/materials/material.h"

namespace {

// The one instance, both registered by name and version and returned by r_CustomRender.
CQVCustomRender g_customRender;
QV_REGISTER_IMPL(g_customRender, kQVCustomRenderName, kQVCustomRenderVersion);

constexpr QVResult kDeviceFailed = 1;

// Reports the operation's name and passes back what the report returns, so that callers can report
// and leave in one statement.
QVResult Invalid(const char* operation) {
    return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, operation, " ");
}

// A bare object of the custom-render type carries none of the fields.
CCustomRenderObject* AsCustom(CQVObject* object) {
    if (!object || object->type != OBJTYPE_CUSTOMRENDER) return nullptr;
    // The type number alone does not prove the class, so the cast is a checked one and gives null
    // for a bare object.
    return dynamic_cast<CCustomRenderObject*>(object);
}

gfx::IDevice* Device() { return r_GetDevice().GetDevice(); }

// The byte range of a lock, or false when it does not fit 32 bits.
bool ByteRange(std::uint64_t first, std::uint64_t count, std::uint32_t unit, std::uint32_t& offset,
               std::uint32_t& size) {
    // Computed in 64 bits, where 32-bit inputs cannot overflow. At 2 bytes each, 2147483647
    // indices still fit, while one more makes 4294967296 bytes and is refused.
    const std::uint64_t start = first * unit;
    const std::uint64_t length = count * unit;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (start > kMax || length > kMax) return false;
    offset = static_cast<std::uint32_t>(start);
    size = static_cast<std::uint32_t>(length);
    return true;
}

// The unit is the size in bytes of what the first and count arguments count: 2 for indices, 1 for
// vertex data given in bytes.
template <typename Buffer, typename Data>
QVResult LockRange(Buffer* buffer, std::uint32_t first, std::uint32_t count, std::uint32_t unit, Data** data,
                   const char* operation) {
    // Cleared before any check, so a caller that ignores the result finds null and not an old
    // pointer.
    if (data) *data = nullptr;
    if (!buffer || !data) return Invalid(operation);
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    if (!ByteRange(first, count, unit, offset, size)) return kDeviceFailed;
    void* locked = nullptr;
    // Locks without flags, since the buffers created here are not dynamic. A size of 0 is passed
    // on, unlike in the ring locks, which refuse it.
    if (gfx::Failed(buffer->Lock(offset, size, &locked, 0)) || !locked) return kDeviceFailed;
    *data = static_cast<Data*>(locked);
    return QV_OK;
}

template <typename Buffer>
QVResult Unlock(Buffer* buffer, const char* operation) {
    if (!buffer) return Invalid(operation);
    return gfx::Failed(buffer->Unlock()) ? kDeviceFailed : QV_OK;
}

// The caller owes one release for each successful call.
template <typename Buffer>
QVResult AddRefHandle(Buffer* buffer, const char* operation) {
    if (!buffer) return Invalid(operation);
    buffer->AddRef();
    return QV_OK;
}

// Gives up one reference; the caller must not use the handle afterwards unless it holds another.
template <typename Buffer>
QVResult ReleaseHandle(Buffer* buffer, const char* operation) {
    if (!buffer) return Invalid(operation);
    buffer->Release();
    return QV_OK;
}

}  // namespace

CQVCustomRender& r_CustomRender() { return g_customRender; }

QVResult CQVCustomRender::SetVisBoundingBox(CQVObject* object, const QVVector& boxMin, const QVVector& boxMax) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetVisBoundingBox");
    custom->SetVisBoundingBox(boxMin, boxMax);
    return QV_OK;
}

QVResult CQVCustomRender::SetVisBoundingSphere(CQVObject* object, const QVVector& centre, float radius) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetVisBoundingSphere");
    custom->SetVisBoundingSphere(centre, radius);
    return QV_OK;
}

QVResult CQVCustomRender::SetVisibleCallback(CQVObject* object, QVCustomRenderVisibleFn callback) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetVisibleCallback");
    // Stored without a check, so null is accepted and takes the callback away.
    custom->visibleTestCallback = callback;
    return QV_OK;
}

QVResult CQVCustomRender::SetRenderCallback(CQVObject* object, QVCustomRenderFn callback) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetRenderCallback");
    custom->renderCallback = callback;
    return QV_OK;
}

QVResult CQVCustomRender::SetCallbackUserData(CQVObject* object, void* user) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetCallbackUserData");
    // Only the pointer is kept, so what it points to must outlive its use by the callbacks.
    custom->callbackUser = user;
    return QV_OK;
}

QVResult CQVCustomRender::SetMaterial(CQVObject* object, CMaterial* material) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetMaterial");
    // The new use first, so setting the held material again keeps it.
    if (material) material->AddRef();
    // Drops the use held for the previous material. With a null material this leaves the object
    // without one.
    if (custom->material) custom->material->Release();
    custom->material = material;
    return QV_OK;
}

QVResult CQVCustomRender::GetMaterial(CQVObject* object, CMaterial** material) {
    if (material) *material = nullptr;
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom || !material) return Invalid("CQVCustomRender::GetMaterial");
    // The caller gets a reference of its own and must release it. An object without a material
    // gives null together with QV_OK.
    if (custom->material) custom->material->AddRef();
    *material = custom->material;
    return QV_OK;
}

QVResult CQVCustomRender::SetRenderingSpace(CQVObject* object, std::int32_t space) {
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom) return Invalid("CQVCustomRender::SetRenderingSpace");
    // The number is stored as given, without a range check.
    custom->renderingSpace = space;
    return QV_OK;
}

QVResult CQVCustomRender::GetRenderingSpace(CQVObject* object, std::int32_t* space) {
    if (space) *space = 0;
    CCustomRenderObject* const custom = AsCustom(object);
    if (!custom || !space) return Invalid("CQVCustomRender::GetRenderingSpace");
    *space = custom->renderingSpace;
    return QV_OK;
}

// Failures here are returned without an error report, unlike those of the object calls. The count
// and elements are passed on unchecked, and a null answer from the manager becomes the device
// failure.
QVResult CQVCustomRender::CreateVertexDeclaration(std::uint32_t count, const QVVertexElement* elements,
                                                  CVertexDecl** declaration) {
    if (!declaration) return QV_INVALIDPARAMS;
    *declaration = CVertexDeclMgr::Instance().FindOrCreate(count, elements);
    return *declaration ? QV_OK : kDeviceFailed;
}

QVResult CQVCustomRender::ReleaseVertexDeclaration(CVertexDecl* declaration) {
    // Null is accepted and counts as success, so cleanup code need not test for it; adding a
    // reference to null is an error instead.
    if (declaration) declaration->Release();
    return QV_OK;
}

QVResult CQVCustomRender::AddRefVertexDeclaration(CVertexDecl* declaration) {
    if (!declaration) return Invalid("CQVCustomRender::AddRefVertexDeclaration");
    declaration->AddRef();
    return QV_OK;
}

// Returns 0 for a null declaration, which callers must not divide by.
std::uint32_t CQVCustomRender::GetVertexDeclarationStride(CVertexDecl* declaration, std::uint32_t stream) {
    return declaration ? declaration->GetStride(stream) : 0;
}

QVResult CQVCustomRender::CreateIndexBuffer(std::uint32_t indexCount, gfx::IIndexBuffer** buffer) {
    if (!buffer) return QV_INVALIDPARAMS;
    *buffer = nullptr;
    gfx::IDevice* const device = Device();
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    // The range check serves only to get the size: 6 indices make 12 bytes. An empty buffer is
    // refused before the device sees it.
    if (!device || indexCount == 0 || !ByteRange(0, indexCount, 2, offset, size)) return kDeviceFailed;
    gfx::IIndexBuffer* made = nullptr;
    // Managed buffers survive a device reset, so callers can keep these handles where the dynamic
    // rings have to be made again.
    if (gfx::Failed(device->CreateIndexBuffer(size, gfx::usage::WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED, &made)))
        return kDeviceFailed;
    *buffer = made;
    return made ? QV_OK : kDeviceFailed;
}

QVResult CQVCustomRender::LockIndexBuffer(gfx::IIndexBuffer* buffer, std::uint32_t firstIndex, std::uint32_t count,
                                          std::uint16_t** data) {
    // Positions are in indices: the first index 100 with a count of 50 locks 100 bytes from byte
    // 200.
    return LockRange(buffer, firstIndex, count, 2, data, "CQVCustomRender::LockIndexBuffer");
}

QVResult CQVCustomRender::UnlockIndexBuffer(gfx::IIndexBuffer* buffer) {
    return Unlock(buffer, "CQVCustomRender::UnlockIndexBuffer");
}

QVResult CQVCustomRender::ReleaseIndexBuffer(gfx::IIndexBuffer* buffer) {
    return ReleaseHandle(buffer, "CQVCustomRender::ReleaseIndexBuffer");
}

QVResult CQVCustomRender::AddRefIndexBuffer(gfx::IIndexBuffer* buffer) {
    return AddRefHandle(buffer, "CQVCustomRender::AddRefIndexBuffer");
}

// The size is in bytes and no layout is recorded; the declaration bound at the draw supplies the
// stride.
QVResult CQVCustomRender::CreateVertexBuffer(std::uint32_t size, gfx::IVertexBuffer** buffer) {
    if (!buffer) return QV_INVALIDPARAMS;
    *buffer = nullptr;
    gfx::IDevice* const device = Device();
    if (!device || size == 0) return kDeviceFailed;
    gfx::IVertexBuffer* made = nullptr;
    if (gfx::Failed(device->CreateVertexBuffer(size, gfx::usage::WRITEONLY, 0, gfx::POOL_MANAGED, &made)))
        return kDeviceFailed;
    *buffer = made;
    // Success with a null buffer still counts as a failure, so QV_OK guarantees a usable handle.
    return made ? QV_OK : kDeviceFailed;
}

QVResult CQVCustomRender::LockVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t offset, std::uint32_t size,
                                           void** data) {
    // A unit of 1 leaves offset and size as bytes; a caller thinking in vertices multiplies by the
    // stride first.
    return LockRange(buffer, offset, size, 1, data, "CQVCustomRender::LockVertexBuffer");
}

QVResult CQVCustomRender::UnlockVertexBuffer(gfx::IVertexBuffer* buffer) {
    return Unlock(buffer, "CQVCustomRender::UnlockVertexBuffer");
}

QVResult CQVCustomRender::ReleaseVertexBuffer(gfx::IVertexBuffer* buffer) {
    return ReleaseHandle(buffer, "CQVCustomRender::ReleaseVertexBuffer");
}

QVResult CQVCustomRender::AddRefVertexBuffer(gfx::IVertexBuffer* buffer) {
    // Lets a second holder keep the buffer; each holder then ends its use through
    // ReleaseVertexBuffer.
    return AddRefHandle(buffer, "CQVCustomRender::AddRefVertexBuffer");
}
