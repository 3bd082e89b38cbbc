/*
 * Turns a resource stream into a drawable mesh in two steps: Load fills a pooled record and
 * Finalize gives it device buffers. Failures in either step, like Discard and Free, end in
 * Dispose, which returns the mesh's storage to the loader's allocator before the record goes back
 * to the pool. The same load context must therefore come with each call for a mesh.
 */
#include "render/textures/mesh_resource_type.h"

#include <new>

#include "core/memory/mem.h"
#include "core/memory/object_pool.h"
#include "files/resources/resource_asset_handler.h"
#include "files/resources/resource_mgr.h"
#include "render/device/d3d_device.h"
#include "render/mesh/mesh_format.h"
#include "render/mesh/render_mesh.h"

namespace {

inline constexpr std::uint32_t kMeshesPerBlock = 8;

CObjectPool<CRenderMesh>& MeshPool() {
    static CObjectPool<CRenderMesh> pool(kMeshesPerBlock);
    return pool;
}

IResourceAllocator* AllocatorOf(IResourceLoadContext* context) { return static_cast<IResourceAllocator*>(context); }

void Dispose(void* data, IResourceLoadContext* context) {
    auto* const mesh = static_cast<CRenderMesh*>(data);
    IResourceAllocator* const allocator = AllocatorOf(context);
    if (!mesh || !allocator) return;
    mesh->Release(*allocator);
    MeshPool().Destroy(mesh);
}

}  // namespace

void CMeshResourceType::Release() {
    // The type is placed in a mem_Alloc block, so the last release destroys it by hand and frees
    // the block instead of using delete.
    if (--refs_ != 0) return;
    this->~CMeshResourceType();
    mem_Free(this);
}

void* CMeshResourceType::Load(IInStream* stream, IResourceLoadContext* context) {
    IResourceAllocator* const allocator = AllocatorOf(context);
    if (!stream || !allocator) return nullptr;
    CRenderMesh* const mesh = MeshPool().Make();
    if (!mesh) return nullptr;
    if (!mesh->Load(*stream, *allocator)) {
        Dispose(mesh, context);
        return nullptr;
    }
    return mesh;
}

void* CMeshResourceType::Finalize(void* loaded, IResourceLoadContext* context, const char*) {
    auto* const mesh = static_cast<CRenderMesh*>(loaded);
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    // On failure the mesh is disposed of here, so the pointer passed in is dead once null comes
    // back.
    if (!mesh || !device || !mesh->CreateBuffers(*device)) {
        Dispose(mesh, context);
        return nullptr;
    }
    return mesh;
}

void CMeshResourceType::Discard(void* loaded, IResourceLoadContext* context) { Dispose(loaded, context); }

void CMeshResourceType::Free(void* data, IResourceLoadContext* context) { Dispose(data, context); }

std::uint32_t CMeshResourceType::GetMemory(void* data) {
    return data ? static_cast<const CRenderMesh*>(data)->GetMemorySize() : 0;
}

bool r_RegisterMeshResourceType() {
    MeshPool();  // made on the main thread, before the loader asks for it
    void* const block = mem_Alloc(sizeof(CMeshResourceType));
    if (!block) return false;
    auto* const type = new (block) CMeshResourceType();
    GetResourceMgr().RegisterType(kMeshExtension, type);
    // Gives up the reference the type was constructed with; if the manager did not keep the type,
    // this frees it.
    type->Release();
    IResourceType* found = nullptr;
    // Only the extension of this made-up name matters. The lookup succeeds for an earlier mesh
    // type too, and hands over a reference to drop.
    const bool present = GetResourceMgr().FindTypeForName("x.Mesh00p", &found);
    if (found) found->Release();
    return present;
}

void r_RegisterMeshFileHandler() { GetExtensionRegistry().Register(kMeshExtension, &GetResourceAssetHandler()); }

std::uint32_t r_MeshesInUse() { return MeshPool().InUse(); }
