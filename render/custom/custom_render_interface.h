// The custom-render interface "IQVCustomRender.Default" (version 0): one
// static object through which the game sets up its custom-render objects
// and makes the declarations and static buffers it draws them with.
// Main thread only.
#pragma once

#include <cstdint>

#include "qv_custom_render.h"

class CCustomRenderObject;

// Adds no data members to the interface, so whatever a call changes lives outside this object, in
// the render object, declaration or buffer it is given.
class CQVCustomRender final : public IQVCustomRender {
public:
    const char* GetClassName() const override { return "CQVCustomRender"; }
    QVResult SetVisBoundingBox(CQVObject* object, const QVVector& boxMin, const QVVector& boxMax) override;
    QVResult SetVisBoundingSphere(CQVObject* object, const QVVector& centre, float radius) override;
    QVResult SetVisibleCallback(CQVObject* object, QVCustomRenderVisibleFn callback) override;
    QVResult SetRenderCallback(CQVObject* object, QVCustomRenderFn callback) override;
    // Takes no callback selector, so one call cannot give the visible callback and the render
    // callback different user pointers.
    QVResult SetCallbackUserData(CQVObject* object, void* user) override;
    QVResult SetMaterial(CQVObject* object, CMaterial* material) override;
    QVResult GetMaterial(CQVObject* object, CMaterial** material) override;
    QVResult SetRenderingSpace(CQVObject* object, std::int32_t space) override;
    QVResult GetRenderingSpace(CQVObject* object, std::int32_t* space) override;
    // List order matters: a CVertexDecl packs each stream's elements in the order given. FLOAT3
    // then COLOR in stream 0 lie at offsets 0 and 12.
    QVResult CreateVertexDeclaration(std::uint32_t count, const QVVertexElement* elements,
                                     CVertexDecl** declaration) override;
    QVResult ReleaseVertexDeclaration(CVertexDecl* declaration) override;
    QVResult AddRefVertexDeclaration(CVertexDecl* declaration) override;
    // Returns the number itself and no QVResult, so there is no separate error code to test.
    std::uint32_t GetVertexDeclarationStride(CVertexDecl* declaration, std::uint32_t stream) override;
    QVResult CreateIndexBuffer(std::uint32_t indexCount, gfx::IIndexBuffer** buffer) override;
    // The data pointer fixes an index at 16 bits, so an index cannot name a vertex above 65535.
    QVResult LockIndexBuffer(gfx::IIndexBuffer* buffer, std::uint32_t firstIndex, std::uint32_t count,
                             std::uint16_t** data) override;
    QVResult UnlockIndexBuffer(gfx::IIndexBuffer* buffer) override;
    QVResult ReleaseIndexBuffer(gfx::IIndexBuffer* buffer) override;
    QVResult AddRefIndexBuffer(gfx::IIndexBuffer* buffer) override;
    QVResult CreateVertexBuffer(std::uint32_t size, gfx::IVertexBuffer** buffer) override;
    // The memory comes back untyped, unlike that of the index lock, so the caller must write
    // vertices that match the offsets and stride of the declaration they are drawn with.
    QVResult LockVertexBuffer(gfx::IVertexBuffer* buffer, std::uint32_t offset, std::uint32_t size,
                              void** data) override;
    QVResult UnlockVertexBuffer(gfx::IVertexBuffer* buffer) override;
    QVResult ReleaseVertexBuffer(gfx::IVertexBuffer* buffer) override;
    QVResult AddRefVertexBuffer(gfx::IVertexBuffer* buffer) override;
};

// The registered object.
CQVCustomRender& r_CustomRender();
