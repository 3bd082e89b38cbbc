/*
 * Answers the questions shared object code asks about its surroundings by passing them to the
 * running server and its world. Each call looks the server up afresh and the owner has no fields,
 * so one instance can outlive a server and serve the next. Without a server, lookups give null and
 * notices are dropped.
 */
#include "server/objects/server_object_owner.h"

#include "objects/base/object_owner.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/server_moves.h"
#include "world/parts/world_server_bsp.h"

namespace {

class CServerObjectOwner final : public IObjectOwner {
public:
    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject& /*object*/) override {}
    IObjectWorldTree* GetWorldTree() override {
        IWorldServerBSP* const world = sm_GetServerWorld();
        return world ? world->GetWorldTree() : nullptr;
    }
    void OnObjectChanged(CQVObject& object, std::uint32_t changeBits) override {
        if (g_pServerMgr) g_pServerMgr->SetChangeFlags(object, changeBits);
    }
    CPhysicsWorld* GetPhysicsWorld() override {
        IWorldServerBSP* const world = sm_GetServerWorld();
        return world ? world->GetPhysicsWorld() : nullptr;
    }
    ObjectMgr* GetObjectMgr() override { return g_pServerMgr ? &g_pServerMgr->GetObjectMgr() : nullptr; }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody& body) override {
        // -1 equals kNoReplicationIndex, so a body registered without a server looks like one that
        // has no replication slot.
        return g_pServerMgr ? g_pServerMgr->RegisterPhysicsBody(body) : -1;
    }
    void UnregisterPhysicsBody(std::int32_t replicationIndex) override {
        if (g_pServerMgr) g_pServerMgr->UnregisterPhysicsBody(replicationIndex);
    }
    void MarkPhysicsBodyChanged(std::int32_t replicationIndex, std::uint32_t bits) override {
        if (g_pServerMgr) g_pServerMgr->MarkPhysicsBodyChanged(replicationIndex, bits);
    }
    // Lets shared code that changes a parent bring its children along by the same path as the
    // server's own moves.
    void UpdateAttachments(CQVObject& object) override { sm_MoveAttachments(object); }
    void OnFlags2Changed(CQVObject& /*object*/) override {}
};

}  // namespace

IObjectOwner& sm_GetServerObjectOwner() {
    static CServerObjectOwner owner;
    return owner;
}
