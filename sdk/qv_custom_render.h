// What the game shares with the custom-render device: the vertex elements
// it declares its vertices with, the lock record of the vertex rings and the
// device handed to its render callbacks. Declarations and buffers are opaque
// handles to the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_result.h"

class CVertexDecl;
namespace gfx {
class IIndexBuffer;
class IVertexBuffer;
}  // namespace gfx

// Element types; any other becomes an unused element of size 0.
inline constexpr std::uint32_t QVVERTEX_FLOAT1 = 0;
inline constexpr std::uint32_t QVVERTEX_FLOAT2 = 1;
inline constexpr std::uint32_t QVVERTEX_FLOAT3 = 2;
inline constexpr std::uint32_t QVVERTEX_FLOAT4 = 3;
inline constexpr std::uint32_t QVVERTEX_COLOR = 4;

// Element usages; 4 and any other value is a texture coordinate.
inline constexpr std::uint32_t QVUSAGE_POSITION = 0;
inline constexpr std::uint32_t QVUSAGE_NORMAL = 1;
inline constexpr std::uint32_t QVUSAGE_TANGENT = 2;
inline constexpr std::uint32_t QVUSAGE_BINORMAL = 3;
inline constexpr std::uint32_t QVUSAGE_TEXCOORD = 4;
inline constexpr std::uint32_t QVUSAGE_COLOR = 5;
inline constexpr std::uint32_t QVUSAGE_BLENDWEIGHT = 6;

struct QVVertexElement {
    std::uint32_t stream = 0;  // 0 or 1
    std::uint32_t type = QVVERTEX_FLOAT3;
    std::uint32_t usage = QVUSAGE_POSITION;
    std::uint32_t usageIndex = 0;
};
static_assert(sizeof(QVVertexElement) == 16 && std::is_standard_layout_v<QVVertexElement>);

// Primitive types of Render and RenderIndexed.
inline constexpr std::uint32_t QVPRIM_POINTLIST = 0;
inline constexpr std::uint32_t QVPRIM_LINELIST = 1;
inline constexpr std::uint32_t QVPRIM_TRIANGLELIST = 2;
inline constexpr std::uint32_t QVPRIM_TRIANGLESTRIP = 3;
inline constexpr std::uint32_t QVPRIM_TRIANGLEFAN = 4;

// Filled by LockVertices, handed back to UnlockVertices.
struct QVVertexLock {
    std::uint32_t count = 0;
    std::uint32_t firstVertex = 0;
    void* data = nullptr;
    std::uint32_t stride = 0;
    gfx::IVertexBuffer* buffer = nullptr;
};
static_assert(offsetof(QVVertexLock, count) < offsetof(QVVertexLock, firstVertex) &&
              offsetof(QVVertexLock, firstVertex) < offsetof(QVVertexLock, data) &&
              offsetof(QVVertexLock, data) < offsetof(QVVertexLock, stride) &&
              offsetof(QVVertexLock, stride) < offsetof(QVVertexLock, buffer));

// The device a render callback draws through. Results: QV_OK, 1 for a device
// failure, QV_INVALIDPARAMS, QV_NOTINITIALIZED when the rings or the needed
// bindings do not exist. Bindings hold a reference until the engine
// releases them after the callback.
class IQVCustomRenderDevice {
public:
    virtual ~IQVCustomRenderDevice() = default;
    virtual QVResult SetVertexDeclaration(CVertexDecl* declaration) = 0;
    virtual QVResult SetIndexBuffer(gfx::IIndexBuffer* buffer) = 0;
    // 4096 quads of 4 vertices as two triangles each.
    virtual QVResult UseQuadIndices() = 0;
    virtual QVResult SetVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t stream) = 0;
    // Whole multiples of granularity where the ring is short, never fewer
    // than the minimum; the ring just written becomes the bound indices.
    virtual QVResult LockIndices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity,
                                 std::uint32_t* count, std::uint32_t* firstIndex, std::uint16_t** data) = 0;
    virtual QVResult UnlockIndices() = 0;
    // The same for vertices of the bound declaration's stream-0 stride; the
    // ring becomes stream 0 at unlock.
    virtual QVResult LockVertices(std::uint32_t minimum, std::uint32_t wanted, std::uint32_t granularity,
                                  QVVertexLock* lock) = 0;
    virtual QVResult UnlockVertices(QVVertexLock* lock) = 0;
    // World planes (points p with normal . p = dist) of the view being drawn.
    virtual QVResult SetClipPlanes(const QVPlane* planes, std::uint32_t count) = 0;
    // Writes up to *count enabled planes; *count becomes the number enabled.
    virtual QVResult GetClipPlanes(QVPlane* planes, std::uint32_t* count) = 0;
    virtual QVResult Render(std::uint32_t type, std::uint32_t firstVertex, std::uint32_t vertexCount) = 0;
    virtual QVResult RenderIndexed(std::uint32_t type, std::uint32_t firstIndex, std::uint32_t indexCount,
                                   std::uint32_t baseVertex, std::uint32_t minIndex, std::uint32_t endVertex) = 0;
};

struct QVRigidTransform;
class CMaterial;
class CQVObject;

// Asked before a custom-render object is listed for a view; false hides it.
using QVCustomRenderVisibleFn = bool (*)(const QVVector* cameraPos, const QVVector* skyCameraPos, void* user);
// Draws the object while the view is drawn; camera is the view's position
// and rotation.
using QVCustomRenderFn = void (*)(IQVCustomRenderDevice* device, const QVRigidTransform* camera, void* user);

inline constexpr const char* kQVCustomRenderName = "IQVCustomRender.Default";
inline constexpr std::uint32_t kQVCustomRenderVersion = 0;

// Properties of custom-render objects, and the declarations and static
// (managed) buffers the game draws them with. The object slots take only
// custom-render objects; they and the handle slots give QV_INVALIDPARAMS for
// anything else. Creation failures give 1 with the out handle null.
class IQVCustomRender : public IQVInterface {
public:
    virtual ~IQVCustomRender() = default;                                                             // 1
    virtual QVResult SetVisBoundingBox(CQVObject* object, const QVVector& boxMin, const QVVector& boxMax) = 0;  // 2
    virtual QVResult SetVisBoundingSphere(CQVObject* object, const QVVector& centre, float radius) = 0;  // 3
    virtual QVResult SetVisibleCallback(CQVObject* object, QVCustomRenderVisibleFn callback) = 0;     // 4
    virtual QVResult SetRenderCallback(CQVObject* object, QVCustomRenderFn callback) = 0;             // 5
    virtual QVResult SetCallbackUserData(CQVObject* object, void* user) = 0;                          // 6
    // The old material loses a use, the new one gains one.
    virtual QVResult SetMaterial(CQVObject* object, CMaterial* material) = 0;                         // 7
    // With one use added for the caller; null on failure.
    virtual QVResult GetMaterial(CQVObject* object, CMaterial** material) = 0;                        // 8
    virtual QVResult SetRenderingSpace(CQVObject* object, std::int32_t space) = 0;                    // 9
    virtual QVResult GetRenderingSpace(CQVObject* object, std::int32_t* space) = 0;                   // 10
    // Equal element lists share one declaration, with one reference added.
    virtual QVResult CreateVertexDeclaration(std::uint32_t count, const QVVertexElement* elements,
                                             CVertexDecl** declaration) = 0;                          // 11
    virtual QVResult ReleaseVertexDeclaration(CVertexDecl* declaration) = 0;                          // 12
    virtual QVResult AddRefVertexDeclaration(CVertexDecl* declaration) = 0;                           // 13
    // 0 for a null declaration or a stream it does not use.
    virtual std::uint32_t GetVertexDeclarationStride(CVertexDecl* declaration, std::uint32_t stream) = 0;  // 14
    // 16-bit indices.
    virtual QVResult CreateIndexBuffer(std::uint32_t indexCount, gfx::IIndexBuffer** buffer) = 0;    // 15
    virtual QVResult LockIndexBuffer(gfx::IIndexBuffer* buffer, std::uint32_t firstIndex, std::uint32_t count,
                                     std::uint16_t** data) = 0;                                       // 16
    virtual QVResult UnlockIndexBuffer(gfx::IIndexBuffer* buffer) = 0;                                // 17
    virtual QVResult ReleaseIndexBuffer(gfx::IIndexBuffer* buffer) = 0;                               // 18
    virtual QVResult AddRefIndexBuffer(gfx::IIndexBuffer* buffer) = 0;                                // 19
    virtual QVResult CreateVertexBuffer(std::uint32_t size, gfx::IVertexBuffer** buffer) = 0;         // 20
    // Offset and size in bytes.
    virtual QVResult LockVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t offset, std::uint32_t size,
                                      void** data) = 0;                                               // 21
    virtual QVResult UnlockVertexBuffer(gfx::IVertexBuffer* buffer) = 0;                              // 22
    virtual QVResult ReleaseVertexBuffer(gfx::IVertexBuffer* buffer) = 0;                             // 23
    virtual QVResult AddRefVertexBuffer(gfx::IVertexBuffer* buffer) = 0;                              // 24
};
