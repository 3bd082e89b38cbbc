#include "server/objects/server_obj_data.h"

#include <cstring>

#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "objects/base/object_mgr.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"

namespace {

// Set on a child its parent carries.
constexpr std::uint16_t kServerCarriedByParent = 0x0200;

}  // namespace

QVResult sm_CreateServerData(const ObjectCreateInfo& info, ClassData* cls, CQVObject& object, CServerObjData** out) {
    *out = nullptr;
    CServerMgr* const server = g_pServerMgr;
    if (!server) return QV_ERROR;
    CServerObjData* const data = server->serverData_.Make();
    if (!data) return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "sm_CreateServerData", info.name);
    data->cls = cls;
    data->nextUpdate = info.nextUpdate;
    data->engineObject = &object;
    if (info.name[0] && server->objectNames_) {
        const auto length = static_cast<std::uint32_t>(std::strlen(info.name) + 1);
        data->nameEntry = ht_Add(server->objectNames_, info.name, length);
        if (data->nameEntry) ht_SetData(data->nameEntry, &object);
    }
    server->objects_.PushFront(data->objectListLink);
    *out = data;
    return QV_OK;
}

void sm_FreeServerData(CQVObject& object) {
    CServerObjData* const data = sm_GetServerData(object);
    CServerMgr* const server = g_pServerMgr;
    if (!data || !server) return;
    for (const CAttachment* attachment = object.attachments; attachment; attachment = attachment->next) {
        if (CQVObject* const child = server->FindObject(attachment->childId)) {
            child->internalFlags &= static_cast<std::uint16_t>(~kServerCarriedByParent);
        }
    }
    if (data->gameObject) {
        sm_FreeGameObject(data->cls, data->gameObject);
        data->gameObject = nullptr;
    }
    if (data->nameEntry) ht_Remove(server->objectNames_, data->nameEntry);
    server->objects_.Remove(data->objectListLink);
    server->serverData_.Destroy(data);
    object.SetServerData(nullptr);
}
