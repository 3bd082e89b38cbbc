// "IQVCommon.Server": the shared common bodies over live server objects, and
// the server's own resource, flag, attachment, message and point slots.
#include <cstdio>

#include "core/errors/error_report.h"
#include "net/messages/message_factory.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "server/interface/server_interface.h"
#include "server/interface/server_side_interfaces.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/server_obj_data.h"
#include "server/objects/type_hooks.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/interfaces/qv_common_shared.h"
#include "world/parts/world_server_bsp.h"

namespace {

// The game's name fields keep one character fewer for the model file.
constexpr std::uint32_t kModelNameChars = kObjectCreateNameChars - 2;
// Both limits count characters without the terminator, which CopyName adds: a material name with
// its terminator may take kObjectCreateNameChars bytes, a model name one byte less.
constexpr std::uint32_t kMaterialNameChars = kObjectCreateNameChars - 1;
constexpr std::uint32_t kResourceModel = 0;
constexpr std::uint32_t kResourceMaterial = 1;

QVResult Report(std::int32_t level, QVResult code, const char* operation) {
    return sys_ReportError(level, code, operation, " ");
}

CQVObject* Live(CQVObject* object) { return sm_CheckServerObject(object); }

// The liveness check comes first, so the type is read only from an object the server still knows.
// Null stands for both a dead object and one that is not a model.
CModelInstance* LiveModel(CQVObject* object) {
    CQVObject* const live = Live(object);
    return live && live->GetType() == OBJTYPE_MODEL ? static_cast<CModelInstance*>(live) : nullptr;
}

// snprintf takes the size with the terminator, hence kept + 1: with kept 3, "abcdef" becomes
// "abc". The "%s" keeps a percent sign inside a name from being read as a format.
void CopyName(char* to, std::uint32_t kept, const char* from) { std::snprintf(to, kept + 1, "%s", from); }

// The attachment's socket or node, named as the old model names it, found
// in the new one; an index whose name the new model lacks stays.
std::uint32_t RemapAttachmentIndex(const CModel& before, const CModel& after, std::uint32_t index) {
    // An attachment to the object as a whole has no socket or node to rename, and must leave
    // before the arithmetic below treats the marker as a large index.
    if (index == kInvalidModelHandle) return index;
    std::int32_t found = -1;
    // One index covers both kinds, sockets first and then nodes: in a model with 3 sockets, index
    // 2 is the third socket and index 5 is node 2.
    if (index < before.socketCount) {
        const char* const name = before.sockets[index].name;
        // A socket's name is sought among the new model's sockets only; a node with the same name
        // does not take its place.
        if (name && after.FindSocket(name, &found) && found >= 0) return static_cast<std::uint32_t>(found);
        return index;
    }
    // Cannot wrap, since every index below socketCount has already returned.
    const std::uint32_t node = index - before.socketCount;
    if (node >= before.nodeCount || !before.nodes[node]) return index;
    const char* const name = before.nodes[node]->name;
    if (name && after.FindNode(name, &found) && found >= 0) {
        // The new model's own socket count is added, so even a node that keeps its number can get
        // a new index: node 2 moves from 5 to 7 when the sockets go from 3 to 5.
        return after.socketCount + static_cast<std::uint32_t>(found);
    }
    return index;
}

class CQVCommonServer final : public CQVCommonShared {
public:
    const char* GetClassName() const override { return "CQVCommonServer"; }

    // Packs the single name into a create info and leaves the binding, change notice and
    // attachment remap to SetObjectFilenames. The index matters only for materials.
    QVResult SetObjectResource(CQVObject* object, std::uint32_t kind, std::uint32_t index, const char* name) override {
        constexpr const char* kName = "CQVCommonServer::SetObjectResource";
        CModelInstance* const model = LiveModel(object);
        // The create info has a fixed number of material names.
        if (!model || !name || (kind == kResourceMaterial && index >= kObjectCreateMaterials)) {
            return Report(kReportArgument, QV_INVALIDPARAMS, kName);
        }
        ObjectCreateInfo info;
        if (kind == kResourceModel) {
            CopyName(info.fileName, kModelNameChars, name);
        } else if (kind == kResourceMaterial && model->GetModel()) {
            CopyName(info.materials[index], kMaterialNameChars, name);
        }
        return SetObjectFilenames(model, &info);
    }

    QVResult SetObjectFilenames(CQVObject* object, ObjectCreateInfo* info) override {
        constexpr const char* kName = "CQVCommonServer::SetObjectFilenames";
        CModelInstance* const model = LiveModel(object);
        if (!model || !info) return Report(kReportArgument, QV_INVALIDPARAMS, kName);
        // Held so that the old names can still be read once the new model is bound.
        CModel* const before = model->GetModel();
        if (before) before->AddRef();
        const QVResult bound = sm_RunTypeInit(*model, *info);
        if (bound == QV_OK) {
            // Only a successful bind is marked as a change; a refused one leaves the flags and the
            // attachments as they were.
            g_pServerMgr->SetChangeFlags(*model, kChangeFiles);
            CModel* const after = model->GetModel();
            // The indexes depend on the model's socket and node order, so they are translated only
            // when a different model was bound.
            if (before && after && after != before) {
                for (CAttachment* a = model->attachments; a; a = a->next) {
                    a->nodeId = RemapAttachmentIndex(*before, *after, a->nodeId);
                }
            }
        }
        // Balances the AddRef on success and failure alike. It has to follow the remap loop, which
        // still reads names from the old model.
        if (before) before->DropRef();
        return bound;
    }

    QVResult GetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t* flags) override {
        // Cleared before the checks, so a caller that ignores the result reads 0 and not a
        // leftover value.
        if (flags) *flags = 0;
        if (!Live(object) || !flags || flagType >= kObjectClientFlagsType) {
            return Report(kReportArgument, QV_INVALIDPARAMS, "CQVCommonServer::GetObjectFlags");
        }
        *flags = GetFlagWord(*object, flagType);
        return QV_OK;
    }

    QVResult SetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t value,
                            std::uint32_t mask) override {
        if (!Live(object) || flagType >= kObjectClientFlagsType) {
            return Report(kReportArgument, QV_INVALIDPARAMS, "CQVCommonServer::SetObjectFlags");
        }
        const std::uint32_t old = GetFlagWord(*object, flagType);
        // Only bits under the mask count as a change: old 0x5, value 0x7 and mask 0x1 differ just
        // in bit 0x2, so nothing is written and movement is not started again.
        if (((old ^ value) & mask) == 0) return QV_OK;
        // Flags may start or stop the object's movement: it runs again.
        if (flagType == kObjectFlagsType) object->internalFlags |= kServerMovesByVelocity;
        // Masked bits come from value, the others from the old word: old 0x0C, value 0x03 and mask
        // 0x05 give 0x01 | 0x08 = 0x09.
        SetFlagWord(*object, flagType, (value & mask) | (old & ~mask));
        return QV_OK;
    }

    QVResult GetAttachmentObjects(CAttachment* attachment, CQVObject** parent, CQVObject** child) override {
        constexpr const char* kName = "CQVCommonServer::GetAttachmentObjects";
        if (parent) *parent = nullptr;
        if (child) *child = nullptr;
        // The search compares addresses against the attachments of listed objects before any field
        // of this one is read, so a pointer to a removed record is refused without being followed.
        // It also fails when no server runs, which lets the lines below use g_pServerMgr.
        if (!parent || !child || !sm_FindAttachmentParent(attachment)) {
            return Report(kReportFailure, QV_INVALIDPARAMS, kName);
        }
        CQVObject* const from = g_pServerMgr->FindObject(attachment->parentId);
        CQVObject* const to = g_pServerMgr->FindObject(attachment->childId);
        // Both ends must resolve before either output is set, so the caller gets a full pair or
        // two nulls.
        if (!from || !to) return Report(kReportFailure, QV_NOTINITIALIZED, kName);
        *parent = from;
        *child = to;
        return QV_OK;
    }

    QVResult GetAttachments(CQVObject* object, CQVObject** children, std::uint32_t capacity, std::uint32_t* count,
                            std::uint32_t* total) override {
        // The shared body receives null in place of an object that fails the server's check.
        return CQVCommonShared::GetAttachments(Live(object), children, capacity, count, total);
    }

    QVResult NumAttachments(CQVObject* object, std::uint32_t* count) override {
        if (count) *count = 0;
        if (!Live(object) || !count) return Report(kReportFailure, QV_INVALIDPARAMS, "CQVCommonServer::NumAttachments");
        // The output itself is the counter, which is why it was set to zero above.
        for (const CAttachment* a = object->attachments; a; a = a->next) ++*count;
        return QV_OK;
    }

    QVResult GetObjectType(CQVObject* object, std::uint32_t* type) override {
        return CQVCommonShared::GetObjectType(Live(object), type);
    }

    QVResult CreateMessage(IQVMessageWriter** writer) override {
        if (!writer) return Report(kReportArgument, QV_INVALIDPARAMS, "CQVCommonServer::CreateMessage");
        *writer = CreateServerMessageWriter();
        return *writer ? QV_OK : Report(kReportFailure, QV_OUTOFMEMORY, "CQVCommonServer::CreateMessage");
    }

    QVResult TestPointInWorldModels(const QVVector& point) override {
        if (!base_IsFinite(point)) {
            return Report(kReportArgument, QV_INVALIDPARAMS, "CQVCommonServer::TestPointInWorldModels");
        }
        // The world is looked up only while a server runs, and its tree is taken only once the
        // world is loaded.
        IWorldServerBSP* const world = g_pServerMgr ? sm_GetServerWorld() : nullptr;
        const CWorldTree* const tree = world && world->IsLoaded() ? world->GetWorldTree() : nullptr;
        // Without a world nothing is solid.
        return tree ? world_PointInWorldModelsAnswer(*tree, point) : QV_OUTSIDE;
    }

    IQVModel* GetModelInterface() override { return &sm_GetModelInterface(); }
};

// The one instance behind both the registered interface and sm_GetCommonInterface, so the two
// routes reach the same object.
CQVCommonServer g_commonServer;

}  // namespace

QV_REGISTER_IMPL(g_commonServer, kQVCommonServerName, kQVCommonVersion);

IQVCommon& sm_GetCommonInterface() { return g_commonServer; }

// Finds the owner by walking the attachments of every object in every type list, as it cannot
// trust the record to name its parent. The cost grows with the number of objects and attachments.
CQVObject* sm_FindAttachmentParent(const CAttachment* attachment) {
    if (!attachment || !g_pServerMgr) return nullptr;
    const ObjectMgr& objects = g_pServerMgr->GetObjectMgr();
    for (const ObjectListLink& list : objects.typeLists) {
        // Each list is a ring whose head is the list entry itself: the walk ends on coming back to
        // it, and an empty list ends at once. The head is never read as an object.
        for (const ObjectListLink* link = list.next; link != &list; link = link->next) {
            for (const CAttachment* a = link->object->attachments; a; a = a->next) {
                if (a == attachment) return link->object;
            }
        }
    }
    return nullptr;
}
