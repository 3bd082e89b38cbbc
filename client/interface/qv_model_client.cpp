// "IQVModel.Client" (also "IQVModelClient.Default"): the client's model
// interface, the shared bodies with the client's tracker update, animation
// change, file names and the render instance's materials.
#include <algorithm>
#include <cstring>

#include "client/interface/client_materials.h"
#include "client/interface/client_side_checks.h"
#include "client/manager/client_model_keys.h"
#include "client/objects/object_type_hooks.h"
#include "core/errors/error_report.h"
#include "objects/instances/model_instance.h"
#include "objects/interfaces/qv_model_shared.h"
#include "objects/interfaces/qv_tracker_time.h"
#include "objects/models/model.h"
#include "render/render_bridge.h"

namespace {

// Set by cl_SetMaterialSource and held as a bare pointer that is not freed here, so the source
// must stay alive for as long as it is installed. Null is a normal state, which the material calls
// below test for.
const ClientMaterialSource* g_materialSource = nullptr;

QVResult Refuse(const char* operation, std::int32_t level = kReportFailure) {
    return sys_ReportError(level, QV_INVALIDPARAMS, operation, " ");
}

// The caller's answer with the material in the slot: 1 when the renderer
// took none.
constexpr QVResult kMaterialNotTaken = QV_ERROR;

// The name goes into the instance's slot, the material into the render
// instance's, which takes one use of it and drops one of the old.
QVResult InstallMaterial(CModelInstance& model, std::uint32_t index, const char* name, CMaterial* material) {
    // The name goes first: if the instance refuses it, the render instance is left untouched. When
    // the second half fails, the name stays in the slot although the answer is kMaterialNotTaken.
    constexpr const char* kName = "CQVModelClient::InstallMaterial";
    if (!model.SetMaterialFilename(index, name)) return sys_ReportError(kReportFailure, kMaterialNotTaken, kName, name);
    IModelRenderInstance* const render = model.GetRenderInstance();
    // A model without a render instance and a bridge without the SetObjectMaterial entry end the
    // same way as a renderer that refuses the material.
    const bool taken = render && g_RenderBridge.SetObjectMaterial && g_RenderBridge.SetObjectMaterial(render, index, material);
    return taken ? QV_OK : sys_ReportError(kReportFailure, kMaterialNotTaken, kName, name);
}

// The calls that take an object first turn it into a live model instance with cl_LiveModel and
// refuse when that gives null, so nothing below the check runs on a dead or non-model object.
class CQVModelClient final : public CQVModelClientShared {
public:
    const char* GetClassName() const override { return "CQVModelClient"; }

    QVResult UpdateMainTracker(CQVObject* object, float seconds) override {
        constexpr const char* kName = "CQVModelClient::UpdateMainTracker";
        CModelInstance* const model = cl_LiveModel(object);
        std::uint32_t ms = 0;
        if (!model || !model_SecondsToWholeMs(seconds, ms)) return Refuse(kName);
        // A step that converts to 0 ms still succeeds but leaves the animations alone. Keys passed
        // during the update are handed to cl_DeliverModelKey.
        if (ms != 0) model->UpdateAnimations(ms, &cl_DeliverModelKey);
        return QV_OK;
    }

    QVResult SetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle anim, bool interpolate) override {
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !model->FindTracker(tracker)) return Refuse("CQVModelClient::SetCurAnim");
        // The tracker is checked before the shared body runs. The model's box is brought in line
        // only after QV_OK, since a refused change leaves no new animation to follow.
        const QVResult set = CQVModelClientShared::SetCurAnim(object, tracker, anim, interpolate);
        if (set == QV_OK) cl_FollowModelBox(*model);
        return set;
    }

    QVResult GetModelFilename(CQVObject* object, char* buffer, std::uint32_t size) override {
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || (!buffer && size != 0)) return Refuse("CQVModelClient::GetModelFilename");
        // Must come before the size - 1 below, which would wrap to a huge length for 0. A null
        // buffer is accepted only in this case.
        if (size == 0) return QV_OK;
        const CModel* const bound = model->GetModel();
        const char* const name = bound && bound->name ? bound->name : "";
        // A long name is cut to fit with its terminator: a 10-character name with size 8 copies 7
        // characters and puts the zero at buffer[7]. A model with no bound name gives an empty
        // string.
        const std::size_t length = std::min<std::size_t>(std::strlen(name), size - 1);
        std::memcpy(buffer, name, length);
        buffer[length] = '\0';
        return QV_OK;
    }

    QVResult GetMaterialFilename(CQVObject* object, std::uint32_t index, char* buffer, std::uint32_t size) override {
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !buffer) return Refuse("CQVModelClient::GetMaterialFilename");
        // Unlike GetModelFilename, a null buffer is refused even for size 0. A false answer from
        // the instance is passed on as an error code without a report.
        return model->GetMaterialFilename(index, buffer, size) ? QV_OK : kMaterialNotTaken;
    }

    QVResult SetMaterialFilename(CQVObject* object, std::uint32_t index, const char* name) override {
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !name) return Refuse("CQVModelClient::SetMaterialFilename");
        return cl_SetModelMaterialFilename(*model, index, name);
    }

    QVResult GetMaterial(CQVObject* object, std::uint32_t index, CMaterial** material) override {
        // Cleared before the checks, so a refused call cannot leave the caller with an old
        // pointer.
        if (material) *material = nullptr;
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !material) return Refuse("CQVModelClient::GetMaterial");
        IModelRenderInstance* const render = model->GetRenderInstance();
        // The result is QV_OK even without a render instance or bridge entry, so callers must test
        // the material itself for null.
        if (render && g_RenderBridge.GetObjectMaterial) *material = g_RenderBridge.GetObjectMaterial(render, index);
        return QV_OK;
    }

    // Works the other way round from SetMaterialFilename: the material is given and its name is
    // asked of the source, because InstallMaterial needs both. Without a source, or without a
    // name, nothing is changed.
    QVResult SetMaterial(CQVObject* object, std::uint32_t index, CMaterial* material) override {
        constexpr const char* kName = "CQVModelClient::SetMaterial";
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !material) return Refuse(kName);
        char name[kMaterialNameBufferChars] = {};
        if (!g_materialSource || !g_materialSource->getName(material, name, sizeof(name))) {
            return sys_ReportError(kReportFailure, kMaterialNotTaken, kName, " ");
        }
        // Guarantees an end to the string even if the source filled the whole buffer.
        name[sizeof(name) - 1] = '\0';
        return InstallMaterial(*model, index, name, material);
    }


private:
    bool HoldsObject(const CQVObject* object) const override { return cl_IsLiveObject(object); }
};

// Both registrations below hand out this one instance, so the two names lead to the same object.
CQVModelClient g_modelClient;

}  // namespace

QV_REGISTER_IMPL(g_modelClient, kQVModelClientName, kQVModelVersion);
QV_REGISTER_IMPL(g_modelClient, kQVModelClientDefaultName, kQVModelVersion);

void cl_SetMaterialSource(const ClientMaterialSource* source) { g_materialSource = source; }

// Without a source the name is still offered to the instance's slot, but the answer is
// kMaterialNotTaken, with no report, as no material could be made. With a source, a failed create
// leaves the slot's name as it was.
QVResult cl_SetModelMaterialFilename(CModelInstance& model, std::uint32_t index, const char* name) {
    if (!g_materialSource) {
        model.SetMaterialFilename(index, name);
        return kMaterialNotTaken;
    }
    CMaterial* const material = g_materialSource->create(name);
    if (!material) return sys_ReportError(kReportFailure, kMaterialNotTaken, "CQVModelClient::SetMaterialFilename", name);
    // The result is kept instead of returned at once, because the use gained from create has to be
    // given back whether or not the install succeeded.
    const QVResult installed = InstallMaterial(model, index, name, material);
    // The render instance holds its own use.
    g_materialSource->release(material);
    return installed;
}
