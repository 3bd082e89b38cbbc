// The resource type "Mesh00p": render meshes read on the loader thread into
// pooled CRenderMesh records, their device buffers made when the load is
// finalised on the main thread. The load context is the resource loader's
// allocator, which holds each mesh's blocks and pieces.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv_resource.h"

class CRenderMesh;

class CMeshResourceType final : public IResourceType {
public:
    void AddRef() override { ++refs_; }
    void Release() override;
    void* Load(IInStream* stream, IResourceLoadContext* context) override;
    void* Finalize(void* loaded, IResourceLoadContext* context, const char* name) override;
    void Discard(void* loaded, IResourceLoadContext* context) override;
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext* context) override;
    std::uint32_t GetMemory(void* data) override;

private:
    std::atomic<std::uint32_t> refs_{1};
};

// Registers "Mesh00p" with the resource manager (a type already there is
// kept and the new one released). True when the manager has a mesh type.
bool r_RegisterMeshResourceType();
// The resource asset handler for "Mesh00p" in the extension registry.
void r_RegisterMeshFileHandler();
// Meshes made and not yet given back (tests).
std::uint32_t r_MeshesInUse();
