/*
 * Dispatches per-type work for an object through a table of function pointers indexed by the
 * object's type, once when it is set up and once when it is torn down. For a model, a model is
 * bound first, because the child models and material names that follow are applied to the bound
 * model. World models and containers share one path, which asks the shared world for their data
 * and then moves the object by that data's centre. No state is kept here: results go into the
 * object, and models come from the model database with a reference that has to be dropped.
 */
#include "server/objects/type_hooks.h"

#include <algorithm>

#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "objects/base/object_types.h"
#include "objects/base/record_name.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "server/manager/server_services.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"

namespace {

using TypeInitFn = QVResult (*)(CQVObject& object, const ObjectCreateInfo& info);
using TypeTermFn = QVResult (*)(CQVObject& object);

// A null pointer means there is nothing to do at that stage, so a world model, whose term is null,
// leaves sm_RunTypeTerm with QV_OK.
struct TypeHooks {
    TypeInitFn init;
    TypeTermFn term;
};

// A model's own material slots that the create info can name.
constexpr std::uint32_t kCreateInfoMaterialSlots = kObjectCreateMaterials;

// By object type.
constexpr TypeHooks kTypeHooks[kObjectTypeCount] = {
    {nullptr, nullptr},            // Object
    {se_InitModel, se_TermModel},  // Model
    {se_InitWorldModel, nullptr},  // WorldModel
    {nullptr, nullptr},            // Light
    {nullptr, nullptr},            // Camera
    {se_InitWorldModel, nullptr},  // Container
    {nullptr, nullptr},            // CustomRender
};

}  // namespace

QVResult sm_RunTypeInit(CQVObject& object, const ObjectCreateInfo& info) {
    // The range test has to come before the table is indexed; a type of kObjectTypeCount or more
    // then ends as QV_OK instead of reading past the last row.
    const TypeInitFn init = object.type < kObjectTypeCount ? kTypeHooks[object.type].init : nullptr;
    return init ? init(object, info) : QV_OK;
}

QVResult sm_RunTypeTerm(CQVObject& object) {
    const TypeTermFn term = object.type < kObjectTypeCount ? kTypeHooks[object.type].term : nullptr;
    return term ? term(object) : QV_OK;
}

QVResult se_InitModel(CQVObject& object, const ObjectCreateInfo& info) {
    const RecordName fileName(info.fileName);
    const QVResult bound = se_InitModelObject(object, fileName.text, info);
    if (bound != QV_OK) return bound;
    // The unchecked cast relies on se_InitModelObject, which gives QV_OK only after its own
    // dynamic_cast to CModelInstance has succeeded.
    auto& instance = static_cast<CModelInstance&>(object);
    CModel* const model = instance.GetModel();
    CModelDB::Instance().AddChildModels(*model, info);
    const std::uint32_t slots = std::min<std::uint32_t>(model->materialSlotCount, kCreateInfoMaterialSlots);
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        const RecordName material(info.materials[slot]);
        instance.SetMaterialFilename(slot, material.text);
    }
    return QV_OK;
}

QVResult se_InitModelObject(CQVObject& object, const char* fileName, const ObjectCreateInfo& info) {
    auto* const instance = dynamic_cast<CModelInstance*>(&object);
    const char* const name = fileName ? fileName : "";
    if (!instance) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "se_InitModelObject", name);
    CModel* model = name[0] ? CModelDB::Instance().LoadModel(name) : nullptr;
    // The model is null here either because the name was empty or because it failed to load. Only
    // the empty name keeps the current model; a failed name goes on to the fallback and replaces
    // even a model already bound.
    if (!model && !name[0] && instance->GetModel()) return QV_OK;
    if (!model) {
        char fallback[kObjectCreateNameChars];
        MakeEngineFilePath(0, kDefaultModelFile, fallback, sizeof(fallback));
        model = CModelDB::Instance().LoadModel(fallback);
        if (!model) return sys_ReportError(kReportFailure, QV_MISSINGFILE, "se_InitModelObject", name);
    }
    // The result is held in a variable so that the reference from LoadModel is dropped on success
    // and on failure alike.
    const bool bound = instance->BindModel(model, info);
    // The instance holds its own reference.
    model->DropRef();
    return bound ? QV_OK : sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "se_InitModelObject", name);
}

QVResult se_TermModel(CQVObject& object) {
    if (auto* const instance = dynamic_cast<CModelInstance*>(&object)) instance->UnbindModel();
    return QV_OK;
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
        // With position (10, 0, 0), no rotation and a centre of (0, 5, 0) the object lands at (10,
        // 5, 0). Running this twice on one object would add the centre twice.
        model.SetPos(model.pos + model.rotation.RotateVector(model.bsp->GetCentre()));
        model.UpdateBoundsFromBsp();
    }
    return QV_OK;
}
