// The table's model entries (declared with the other steps behind it).
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "render/device/d3d_device.h"
#include "render/models/model_render_data.h"
#include "render/mesh/render_block.h"
#include "render/startup/render_steps.h"

namespace {

// Casting the pointer rather than the reference yields null for another instance type instead of
// throwing.
CModelInstanceRenderData* AsRenderData(IModelRenderInstance& instance) {
    return dynamic_cast<CModelInstanceRenderData*>(&instance);
}

}  // namespace

// False covers both an instance of another type and a Set that fails.
bool r_SetInstanceMaterial(IModelRenderInstance& instance, std::uint32_t index, CMaterial* material) {
    CModelInstanceRenderData* const data = AsRenderData(instance);
    return data && data->GetMaterials().Set(index, material);
}

CMaterial* r_GetInstanceMaterial(IModelRenderInstance& instance, std::uint32_t index) {
    CModelInstanceRenderData* const data = AsRenderData(instance);
    CMaterial* const material = data ? data->GetMaterials().Get(index) : nullptr;
    // The slots keep their own reference; the caller gets an extra one and must release it.
    if (material) material->AddRef();
    return material;
}

// Without the model its bones and LODs cannot be checked: the model's own
// hook, r_ReadModelRenderDataOf, does that.
IModelRenderData* r_ReadModelRenderData(IInStream& stream) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) {
        r_RefuseMeshRecord("Model render data", "no device");
        return nullptr;
    }
    QVOwned<CModelRenderData> data = qv_MakeOwned<CModelRenderData>();
    if (!data || !data->Load(stream, *device)) return nullptr;
    // Ownership passes to the caller as a raw pointer; on the earlier returns the data is
    // destroyed here.
    return data.release();
}

// Null when the instance has no model or the model has no render data of the expected type;
// otherwise the caller owns the result.
IModelRenderInstance* r_MakeInstanceRenderData(CModelInstance& instance) {
    CModel* const model = instance.GetModel();
    return model ? r_MakeModelRenderInstance(*model, instance).release() : nullptr;
}
