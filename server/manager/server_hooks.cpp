// What shared code calls back into the server through while it runs:
// references to server objects, the id lookup and the world's position
// packing of server and saved-game messages.
#include "net/messages/message_hooks.h"
#include "objects/base/object_ref.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "world/parts/world_server_bsp.h"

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

}  // namespace

void CServerMgr::InstallHooks() {
    obj_SetRefLinker(true, &g_refLinker);
    obj_SetObjectFinder(true, sm_FindObject);
    msg_SetWorldHooks(MessageFamily::Server, &kWorldHooks);
    msg_SetWorldHooks(MessageFamily::Saved, &kWorldHooks);
}

void CServerMgr::RemoveHooks() {
    obj_SetRefLinker(true, nullptr);
    obj_SetObjectFinder(true, nullptr);
    msg_SetWorldHooks(MessageFamily::Server, nullptr);
    msg_SetWorldHooks(MessageFamily::Saved, nullptr);
}
