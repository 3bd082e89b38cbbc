#include "server/objects/type_hooks.h"

#include "core/errors/error_report.h"
#include "objects/base/object_types.h"
#include "server/manager/server_services.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"

namespace {

using TypeInitFn = QVResult (*)(CQVObject& object, const ObjectCreateInfo& info);
using TypeTermFn = QVResult (*)(CQVObject& object);

struct TypeHooks {
    TypeInitFn init;
    TypeTermFn term;
};

// By object type. Models are bound to their files with the server's objects.
constexpr TypeHooks kTypeHooks[kObjectTypeCount] = {
    {nullptr, nullptr},            // Object
    {nullptr, nullptr},            // Model
    {se_InitWorldModel, nullptr},  // WorldModel
    {nullptr, nullptr},            // Light
    {nullptr, nullptr},            // Camera
    {se_InitWorldModel, nullptr},  // Container
    {nullptr, nullptr},            // CustomRender
};

}  // namespace

QVResult sm_RunTypeInit(CQVObject& object, const ObjectCreateInfo& info) {
    const TypeInitFn init = object.type < kObjectTypeCount ? kTypeHooks[object.type].init : nullptr;
    return init ? init(object, info) : QV_OK;
}

QVResult sm_RunTypeTerm(CQVObject& object) {
    const TypeTermFn term = object.type < kObjectTypeCount ? kTypeHooks[object.type].term : nullptr;
    return term ? term(object) : QV_OK;
}

QVResult se_InitWorldModel(CQVObject& object, const ObjectCreateInfo& info) {
    IWorldSharedBSP* const world = sm_GetSharedWorld();
    if (!world || !world->BindWorldModel(object, info.name, info)) {
        sys_DebugPrint(
            "Warning: Unable to find world model data for the world model object named: %s. Please make sure this "
            "brush has at least one non-renderonly brush",
            info.name);
        return sys_ReportError(kReportFailure, QV_MISSINGWORLDMODEL, "se_InitWorldModel", info.name);
    }
    auto& model = static_cast<CWorldModelObject&>(object);
    if (model.bsp) {
        model.SetPos(model.pos + model.rotation.RotateVector(model.bsp->GetCentre()));
        model.UpdateBoundsFromBsp();
    }
    return QV_OK;
}
