/*
 * Runs the type-specific part of an object's setup and teardown: binding models and world models,
 * and taking and returning a light's texture references. CallObjectInitHook and CallObjectTermHook
 * pick the function from a table by object type, and a type without one simply succeeds. Init
 * hooks also run on living objects when a change record brings new files, so they must allow for
 * what is already bound. The record readers call cl_FollowModelBox and cl_ReloadLightTextures
 * directly when an animation or a light's textures change.
 */
#include "client/objects/object_type_hooks.h"

#include <cstring>
#include <initializer_list>

#include "client/interface/client_materials.h"
#include "client/manager/client_mgr.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/objects_settings.h"
#include "objects/base/record_name.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "render/render_bridge.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/move/reshape_object.h"
#include "world/parts/world_client_bsp.h"

namespace {

QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

constexpr std::uint16_t kFlags2DimsFromServer = 0x0010;

// Uses up the caller's reference to the model whether or not the binding succeeds, so the caller
// must not drop it again.
bool BindAndFollow(CModelInstance& instance, CModel* model, const ObjectCreateInfo& info) {
    const bool bound = instance.BindModel(model, info);
    if (bound) cl_FollowModelBox(instance);
    // The instance holds its own reference.
    model->DropRef();
    return bound;
}

QVResult ModelTermHook(CQVObject& object) {
    if (auto* const instance = dynamic_cast<CModelInstance*>(&object)) instance->UnbindModel();
    return QV_OK;
}

QVResult ContainerInitHook(CQVObject& object, const ObjectCreateInfo& info) {
    const QVResult bound = WorldModelExtraInit(object, info);
    // The container code is stored only once the world model is bound.
    if (bound != QV_OK) return bound;
    if (auto* const container = dynamic_cast<CContainerObject*>(&object)) container->containerCode = info.containerCode;
    return QV_OK;
}

// A light keeps its two references for its whole life: the change record's
// model-files section runs the hook again and must not take more.
QVResult LightInitHook(CQVObject& object, const ObjectCreateInfo&) {
    auto* const light = dynamic_cast<CLightObject*>(&object);
    // Without a renderer to allocate references the light is still valid; it just has no handles,
    // and the reload skips empty ones.
    if (!light || !g_RenderBridge.AllocTextureRef) return QV_OK;
    if (!light->lightTextureHandle) light->lightTextureHandle = g_RenderBridge.AllocTextureRef();
    if (!light->attenuationTextureHandle) light->attenuationTextureHandle = g_RenderBridge.AllocTextureRef();
    cl_ReloadLightTextures(*light);
    return QV_OK;
}

QVResult LightTermHook(CQVObject& object) {
    auto* const light = dynamic_cast<CLightObject*>(&object);
    if (!light) return QV_OK;
    for (void** const handle : {&light->lightTextureHandle, &light->attenuationTextureHandle}) {
        // Each handle is cleared after it is returned, so a second run frees nothing twice and a
        // later init allocates anew.
        if (*handle && g_RenderBridge.FreeTextureRef) g_RenderBridge.FreeTextureRef(static_cast<CTextureRef*>(*handle));
        *handle = nullptr;
    }
    return QV_OK;
}

using InitHook = QVResult (*)(CQVObject& object, const ObjectCreateInfo& info);
using TermHook = QVResult (*)(CQVObject& object);

struct TypeHooks {
    InitHook init;
    TermHook term;
};

// By ObjectType.
constexpr TypeHooks kTypeHooks[kObjectTypeCount] = {
    {nullptr, nullptr},                // Object
    {ModelExtraInit, ModelTermHook},   // Model
    {WorldModelExtraInit, nullptr},    // WorldModel
    {LightInitHook, LightTermHook},    // Light
    {nullptr, nullptr},                // Camera
    {ContainerInitHook, nullptr},      // Container
    {nullptr, nullptr},                // CustomRender
};

}  // namespace

QVResult CallObjectInitHook(CQVObject& object, const ObjectCreateInfo& info) {
    // The range test must come first, as the type is used directly as the table index.
    if (object.type >= kObjectTypeCount || !kTypeHooks[object.type].init) return QV_OK;
    return kTypeHooks[object.type].init(object, info);
}

QVResult CallObjectTermHook(CQVObject& object) {
    // The hook's own result is dropped: teardown reports success in every case.
    if (object.type < kObjectTypeCount && kTypeHooks[object.type].term) kTypeHooks[object.type].term(object);
    return QV_OK;
}

// Binds the named model, or the default model if that one cannot be loaded. If the instance
// already has the named model, binding is skipped but child models and materials are still
// applied, so a repeated record can change those alone.
QVResult ModelExtraInit(CQVObject& object, const ObjectCreateInfo& info) {
    auto* const instance = dynamic_cast<CModelInstance*>(&object);
    if (!instance) return QV_ERROR;
    const RecordName fileName(info.fileName);
    CModel* const current = instance->GetModel();
    // Names are compared without regard to case, so a different spelling of the same file does not
    // cause a rebind.
    if (!current || !SafeStrEqualNoCase(current->name, fileName.text)) {
        if (CModel* const model = CModelDB::Instance().LoadModel(fileName.text)) {
            if (!BindAndFollow(*instance, model, info)) return QV_ERROR;
        } else {
            if (cv::DebugModelRez) sys_DebugPrint("model-rez: client ModelExtraInit could not load %s", fileName.text);
            char fallbackName[kObjectCreateNameChars];
            MakeEngineFilePath(0, kDefaultModelFile, fallbackName, sizeof(fallbackName));
            CModel* const fallback = CModelDB::Instance().LoadModel(fallbackName);
            if (!fallback) return QV_ERROR;
            // The stand-in gets none of the record's children.
            return BindAndFollow(*instance, fallback, info) ? QV_OK : QV_ERROR;
        }
    }
    // The model is fetched again because current may still be null or point to the model that was
    // just replaced.
    CModelDB::Instance().AddChildModels(*instance->GetModel(), info);
    for (std::uint32_t slot = 0; slot < kObjectCreateMaterials; ++slot) {
        const RecordName material(info.materials[slot]);
        // An empty slot is passed over, which leaves that slot's material as it is.
        if (material.text[0] != '\0') cl_SetModelMaterialFilename(*instance, slot, material.text);
    }
    return QV_OK;
}

QVResult WorldModelExtraInit(CQVObject& object, const ObjectCreateInfo& info) {
    const RecordName fileName(info.fileName);
    // A missing shared world and a name it cannot bind end in the same reported error, which is
    // also the result.
    if (g_pSharedWorld && g_pSharedWorld->BindWorldModel(object, fileName.text, info)) return QV_OK;
    return sys_ReportError(kReportFailure, QV_MISSINGWORLDMODEL, "WorldModelExtraInit", fileName.text);
}

// Gives the instance the box and visibility padding of the animation its main tracker is heading
// to. Without such an animation nothing changes, so call it after the animation is set.
void cl_FollowModelBox(CModelInstance& instance) {
    const CModelAnim* const anim = instance.mainTracker.GetToAnim();
    if (!anim) return;
    const auto* const record = static_cast<const CClientObjData*>(instance.clientData);
    // Either mark is enough to keep dimensions that came from the server. The visibility padding
    // below is updated even then.
    const bool dimsFromServer = (record && (record->clientFlags & kClientFlagDimsFromServer)) ||
                                (instance.flags2 & kFlags2DimsFromServer);
    if (!dimsFromServer && g_pClientMgr) {
        MoveContext context;
        context.worldTree = world_GetClientBSP().GetWorldTree();
        context.callbacks = &g_pClientMgr->GetMoveCallbacks();
        context.object = &instance;
        context.pushPriority = instance.movementByte;
        // The animation's box is unscaled: (8, 20, 8) at scale 2 becomes (16, 40, 16). A later
        // change of animation computes it afresh from the new one.
        QVVector dims = anim->userDims * instance.scale;
        DoSetObjectDims(context, dims, false, false);
    }
    instance.SetVisRadiusPad(anim->visPad);
}

// Loads from the names stored in the light, so these must be set before the call. It allocates
// nothing: a missing handle is skipped and the other one still loaded.
void cl_ReloadLightTextures(CLightObject& light) {
    if (!g_RenderBridge.LoadTextureRef) return;
    if (light.lightTextureHandle) {
        g_RenderBridge.LoadTextureRef(static_cast<CTextureRef*>(light.lightTextureHandle), light.GetLightTexture());
    }
    if (light.attenuationTextureHandle) {
        g_RenderBridge.LoadTextureRef(static_cast<CTextureRef*>(light.attenuationTextureHandle),
                                      light.GetAttenuationTexture());
    }
}
