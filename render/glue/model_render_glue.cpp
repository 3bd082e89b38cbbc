// The model hooks of the engine's half: a model's render data and each
// client instance's render object come from whatever renderer fills the
// table, and nothing while none does.
#include "objects/instances/model_instance.h"
#include "objects/instances/model_render_instance.h"
#include "objects/models/model.h"
#include "objects/models/model_render_data.h"
#include "render/mesh/render_block.h"
#include "render/models/model_render_data.h"
#include "render/render_bridge.h"

namespace {

constexpr const char* kWhat = "Model render data";

QVOwned<IModelRenderData> ReadThroughBridge(IInStream& stream, CModel& model) {
    if (!g_RenderBridge.CreateModelRenderData) return nullptr;
    QVOwned<IModelRenderData> data(g_RenderBridge.CreateModelRenderData(&stream));
    // The entry sees only the stream: bones and LODs are checked against the
    // model here, before anything draws with them.
    if (const auto* const ours = dynamic_cast<const CModelRenderData*>(data.get())) {
        if (const char* const refused = ours->CheckAgainst(model)) {
            r_RefuseMeshRecord(kWhat, refused);
            return nullptr;
        }
    }
    return data;
}

QVOwned<IModelRenderInstance> MakeThroughBridge(CModel&, CModelInstance& instance) {
    if (!g_RenderBridge.CreateModelInstanceRenderData) return nullptr;
    return QVOwned<IModelRenderInstance>(g_RenderBridge.CreateModelInstanceRenderData(&instance));
}

}  // namespace

void r_InstallModelRenderHooks() {
    model_SetRenderDataReader(ReadThroughBridge);
    model_SetRenderInstanceMaker(MakeThroughBridge);
}

void r_RemoveModelRenderHooks() {
    model_SetRenderDataReader(nullptr);
    model_SetRenderInstanceMaker(nullptr);
}
