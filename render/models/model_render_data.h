// The renderer's part of a model and of each model instance: the model's
// mesh references (reference 0 its mesh, reference 1 its shadow mesh) read
// from the rest of the model file into one allocation, and per instance the
// material slots its meshes are drawn with.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"
#include "objects/instances/model_render_instance.h"
#include "objects/models/model_render_data.h"
#include "platform/gfx/gfx_device.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/world/material_slots.h"

class CModel;
struct ModelDecal;

class CModelRenderData final : public IModelRenderData {
public:
    CModelRenderData() = default;
    ~CModelRenderData() override { Destroy(); }
    CModelRenderData(const CModelRenderData&) = delete;
    CModelRenderData& operator=(const CModelRenderData&) = delete;

    // u32 reference, inline block and piece counts, then the references.
    // False, with nothing kept, when any of it is refused.
    bool Load(IInStream& stream, gfx::IDevice& device);
    // Null, or why the data does not fit the model: a bone node past its
    // nodes, a LOD index past reference 0's pieces, or a shadow-casting
    // LOD's index past reference 1's.
    const char* CheckAgainst(const CModel& model) const;
    void Destroy();

    // The allocation and every inline block's vertex and index bytes.
    std::uint32_t GetMemorySize() const override;
    std::uint32_t GetRefCount() const { return refCount_; }
    RenderMeshRef* GetRef(std::uint32_t index) const { return index < refCount_ ? &refs_[index] : nullptr; }

private:
    void* allocation_ = nullptr;
    std::uint32_t allocationSize_ = 0;
    RenderMeshRef* refs_ = nullptr;
    std::uint32_t refCount_ = 0;
};

class CModelInstanceRenderData final : public IModelRenderInstance {
public:
    explicit CModelInstanceRenderData(const CModelRenderData& data);
    ~CModelInstanceRenderData() override;
    CModelInstanceRenderData(const CModelInstanceRenderData&) = delete;
    CModelInstanceRenderData& operator=(const CModelInstanceRenderData&) = delete;

    MaterialSlots& GetMaterials() { return materials_; }
    const MaterialSlots& GetShadowMaterials() const { return shadowMaterials_; }
    RenderMeshRef* GetMesh() const { return mesh_; }
    RenderMeshRef* GetShadowMesh() const { return shadowMesh_; }
    ModelDecal*& GetDecals() { return decals_; }

private:
    ModelDecal* decals_ = nullptr;
    RenderMeshRef* mesh_ = nullptr;
    MaterialSlots materials_;
    RenderMeshRef* shadowMesh_ = nullptr;
    MaterialSlots shadowMaterials_;
    void* allocation_ = nullptr;
};

// The engine paths of the two shadow-mesh materials, in slot order.
inline constexpr const char* kShadowVolumeMaterials[2] = {"ShadowVolumeSkeletal.Mat00",
                                                         "ShadowVolumeSkeletalRigid.Mat00"};

// The model hooks: a model's render data read and checked against it (null,
// with a debug line, when there is no device or the data is refused), and
// an instance's render data made from its model's.
QVOwned<IModelRenderData> r_ReadModelRenderDataOf(IInStream& stream, CModel& model);
QVOwned<IModelRenderInstance> r_MakeModelRenderInstance(CModel& model, CModelInstance& instance);
