// What shared code calls back into the server through while it runs:
// references to server objects, the id lookup, how server messages name
// objects, the world's position packing of server and saved-game messages,
// and the server's net manager and clients as the file-id table and content
// transfer reach them.
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/transfer/server_content_mgr.h"
#include "objects/base/object_ref.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/server_obj_data.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_replication.h"
#include "world/physics/rigid_body.h"

namespace {

// An object on its way out takes no new references.
class CServerRefLinker final : public IObjectRefLinker {
public:
    QVResult LinkObjRef(CObjectRef& /*ref*/, CQVObject& object) override {
        return (object.internalFlags & kServerRemoved) ? QV_ERROR : QV_OK;
    }
};

CServerRefLinker g_refLinker;

void PackPosition(void* /*context*/, const QVVector& position, QVCompressedPosition& packed) {
    if (IWorldServerBSP* const world = sm_GetServerWorld()) {
        world->CompressPosition(packed, position);
    } else {
        packed = QVCompressedPosition{};
    }
}

void UnpackPosition(void* /*context*/, const QVCompressedPosition& packed, QVVector& position) {
    if (IWorldServerBSP* const world = sm_GetServerWorld()) {
        world->DecompressPosition(position, packed);
    } else {
        position = QVVector{};
    }
}

constexpr MessageWorldHooks kWorldHooks{nullptr, PackPosition, UnpackPosition};

// Bodies report to the server only for its own objects: a local game's
// client bodies live in the same process.
bool IsServerBody(const CPhysicsRigidBody& body) {
    const auto* const owner = dynamic_cast<const CQVObject*>(body.GetOwner());
    return owner && owner->IsServerObject();
}

class CServerBodySink final : public IPhysicsReplicationSink {
public:
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody& body) override {
        return g_pServerMgr && IsServerBody(body) ? g_pServerMgr->RegisterPhysicsBody(body) : -1;
    }
    void UnregisterPhysicsBody(std::int32_t index) override {
        if (g_pServerMgr) g_pServerMgr->UnregisterPhysicsBody(index);
    }
    void MarkPhysicsBodyChanged(std::int32_t index, std::uint32_t changes) override {
        if (g_pServerMgr) g_pServerMgr->MarkPhysicsBodyChanged(index, changes);
    }
};

CServerBodySink g_bodySink;

// Content transfer names a client by the game's handle: only a record of the
// running server is one.
IContentTransferClient* FindContentClient(CServerClient* client) {
    return g_pServerMgr && sm_IsServerClient(*g_pServerMgr, client) ? client : nullptr;
}

// Saved games name objects by type and id, which a restore keeps.
bool SavedTypeAndId(void*, CQVObject* object, std::uint32_t* type, std::uint32_t* id) {
    if (!object || !g_pServerMgr || !g_pServerMgr->GetObjectMgr().IsLive(object)) return false;
    if (object->internalFlags & kServerRemoved) return false;
    *type = object->type;
    *id = object->objectId;
    return true;
}

CQVObject* FindSavedObject(void*, std::uint32_t type, std::uint32_t id) {
    if (!g_pServerMgr || id > 0xFFFF) return nullptr;
    CQVObject* const object = g_pServerMgr->FindObject(static_cast<std::uint16_t>(id));
    return object && object->type == type ? object : nullptr;
}

constexpr MessageSavedObjectHooks kSavedObjectHooks{nullptr, SavedTypeAndId, FindSavedObject};

}  // namespace

void CServerMgr::InstallHooks() {
    obj_SetRefLinker(true, &g_refLinker);
    obj_SetObjectFinder(true, sm_FindObject);
    msg_SetWorldHooks(MessageFamily::Server, &kWorldHooks);
    msg_SetWorldHooks(MessageFamily::Saved, &kWorldHooks);
    phys_SetReplicationSink(&g_bodySink);
    const MessageObjectHooks objects = GetObjectRefHooks();
    msg_SetObjectHooks(MessageFamily::Server, &objects);
    msg_SetSavedObjectHooks(&kSavedObjectHooks);
    GetFileIDTable().SetServerNetMgr(&netMgr_);
    GetServerContentMgr().SetNetMgr(&netMgr_);
    SetContentClientLookup(FindContentClient);
}

void CServerMgr::RemoveHooks() {
    obj_SetRefLinker(true, nullptr);
    obj_SetObjectFinder(true, nullptr);
    msg_SetWorldHooks(MessageFamily::Server, nullptr);
    msg_SetWorldHooks(MessageFamily::Saved, nullptr);
    msg_SetObjectHooks(MessageFamily::Server, nullptr);
    msg_SetSavedObjectHooks(nullptr);
    if (phys_GetReplicationSink() == &g_bodySink) phys_SetReplicationSink(nullptr);
    if (GetFileIDTable().GetServerNetMgr() == &netMgr_) GetFileIDTable().SetServerNetMgr(nullptr);
    GetServerContentMgr().SetNetMgr(nullptr);
    SetContentClientLookup(nullptr);
}
