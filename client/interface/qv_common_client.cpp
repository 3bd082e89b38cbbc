// "IQVCommon.Client": the client's common interface, the shared bodies with
// the client's resource changes, attachment lookup, messages and point test.
#include "client/interface/client_side_checks.h"
#include "client/objects/object_type_hooks.h"
#include "core/errors/error_report.h"
#include "net/messages/message_factory.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_message.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/interfaces/qv_common_shared.h"
#include "world/interfaces/qv_object_resource.h"
#include "world/parts/world_client_bsp.h"

namespace {

// Supplies the client's version of the common interface, on top of bodies shared through
// CQVCommonShared. Changing an object's resource ends in the object type's init hook, whether the
// caller gives one name or a whole record. Objects are tested for being live before use, and
// refusals go through Refuse, which reports and returns the code.
QV_HOLDER(IQVModel, g_pClientModels, kQVModelClientName, kQVModelVersion);

// Defaults to invalid parameters at the failure level, so callers name only what differs.
QVResult Refuse(const char* operation, std::int32_t level = kReportFailure, QVResult code = QV_INVALIDPARAMS) {
    return sys_ReportError(level, code, operation, " ");
}

class CQVCommonClient final : public CQVCommonShared {
public:
    const char* GetClassName() const override { return "CQVCommonClient"; }

    QVResult SetObjectResource(CQVObject* object, std::uint32_t kind, std::uint32_t index,
                               const char* name) override {
        constexpr const char* kName = "CQVCommonClient::SetObjectResource";
        CModelInstance* const model = cl_LiveModel(object);
        if (!model) return Refuse(kName);
        ObjectCreateInfo record;
        // A live instance may have no model bound; the record is then filled with a null current
        // name.
        const CModel* const bound = model->GetModel();
        if (common_FillResourceRecord(kind, index, name, bound ? bound->name : nullptr, record) != QV_OK) {
            return Refuse(kName);
        }
        // Goes through the public method, so both ways of changing resources share one path to the
        // hook.
        return SetObjectFilenames(object, &record);
    }

    QVResult SetObjectFilenames(CQVObject* object, ObjectCreateInfo* info) override {
        CModelInstance* const model = cl_LiveModel(object);
        if (!model || !info) return Refuse("CQVCommonClient::SetObjectFilenames");
        // The hook's own code is the answer, so a refusal by the object type reaches the caller.
        return CallObjectInitHook(*model, *info);
    }

    QVResult GetAttachmentObjects(CAttachment* attachment, CQVObject** parent, CQVObject** child) override {
        constexpr const char* kName = "CQVCommonClient::GetAttachmentObjects";
        if (!attachment || !parent || !child) return Refuse(kName, kReportAlways);
        // The arguments are sound by now, so failure means the attachment's objects could not be
        // found, hence a different code.
        if (!cl_AttachmentObjects(attachment, parent, child)) return Refuse(kName, kReportAlways, QV_NOTINITIALIZED);
        return QV_OK;
    }

    // The client keeps no count of its own.
    QVResult NumAttachments(CQVObject*, std::uint32_t* count) override {
        if (count) *count = 0;
        return QV_OK;
    }

    QVResult CreateMessage(IQVMessageWriter** writer) override {
        if (!writer) return Refuse("CQVCommonClient::CreateMessage");
        *writer = CreateClientMessageWriter();
        // On failure the caller's pointer has already been set to null.
        return *writer ? QV_OK : Refuse("CQVCommonClient::CreateMessage", kReportFailure, QV_OUTOFMEMORY);
    }

    QVResult TestPointInWorldModels(const QVVector& point) override {
        if (!base_IsFinite(point)) return Refuse("CQVCommonClient::TestPointInWorldModels");
        const CWorldTree* const tree = world_GetClientBSP().GetWorldTree();
        // With no world tree the point counts as outside the world, without a report.
        if (!tree) return QV_NOTINWORLD;
        return world_PointInWorldModelsAnswer(*tree, point);
    }

    IQVModel* GetModelInterface() override { return g_pClientModels; }

private:
    // Gives the shared base class the client's own test for a live object.
    bool HoldsObject(const CQVObject* object) const override { return cl_IsLiveObject(object); }
};

CQVCommonClient g_commonClient;

}  // namespace

QV_REGISTER_IMPL(g_commonClient, kQVCommonClientName, kQVCommonVersion);
